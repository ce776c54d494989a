// The platform-independent half of the file operations: path conversion, retries and the
// write-through-a-temporary-file sequence.
#include "platform/files.h"
#include "platform/file_lock.h"

#include <random>
#include <thread>
#include <utility>

namespace vellora::platform {

std::error_code retry_refused(const std::function<std::error_code()>& op, RetryPolicy policy) {
  std::error_code result;
  for (int attempt = 1;; ++attempt) {
    result = op();
    if (!result || !is_access_refused(result) || attempt >= policy.tries) return result;
    std::this_thread::sleep_for(policy.pause);
  }
}

namespace {

std::string random_characters(std::size_t count) {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789_";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += alphabet[pick(engine)];
  return text;
}

}  // namespace

std::error_code write_unique_file(const std::string& dir, std::string_view prefix, std::string_view suffix,
                                  std::string_view bytes, std::string& created) {
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    name += random_characters(8);
    name += suffix;
    const std::string candidate = path_string(to_path(dir) / to_path(name));
    error = write_new_file(candidate, bytes);
    if (error != std::errc::file_exists) {
      if (!error) created = candidate;
      return error;
    }
  }
  return error;
}

std::error_code write_file_atomic(const std::string& path, std::string_view bytes, std::string_view temp_prefix,
                                  std::string_view temp_suffix, RetryPolicy policy) {
  const std::string dir = path_string(to_path(path).parent_path());
  std::string temp;
  if (std::error_code error = write_unique_file(dir, temp_prefix, temp_suffix, bytes, temp)) return error;
  std::error_code error = retry_refused([&] { return replace_file(temp, path); }, policy);
  if (error) remove_file(temp);
  return error;
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, invalid_handle)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, invalid_handle);
  }
  return *this;
}

AppendFile::~AppendFile() { close(); }

LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, invalid_handle)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, invalid_handle);
  }
  return *this;
}

LockFile::~LockFile() { close(); }

bool LockFile::lock(std::uint64_t offset, std::uint64_t length, std::chrono::milliseconds timeout) {
  // Both platforms' waiting locks have no time-out of their own, so a held range is tried
  // again at short intervals until the time runs out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (try_lock(offset, length)) return true;
    if (!is_open() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vellora::platform
