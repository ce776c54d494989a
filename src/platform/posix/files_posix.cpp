// File operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/files.h"

namespace vellora::platform {

std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_string(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A descriptor opened with `flags` (close-on-exec), created with `mode` when missing; -1 with
// `error` set on failure.
std::intptr_t open_descriptor(const std::string& path, int flags, mode_t mode, std::error_code& error) {
  error.clear();
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) error = last_error();
  return fd;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_size)};
}

bool is_access_refused(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
  const int code = error.value();
  return code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::optional<std::string> read_file(const std::string& path, std::error_code& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return std::nullopt;
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = last_error();
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::error_code write_new_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  std::error_code error;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (error) ::unlink(path.c_str());
  return error;
}

std::error_code replace_file(const std::string& source, const std::string& target) {
  if (::rename(source.c_str(), target.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

AppendFile AppendFile::open(const std::string& path, std::error_code& error) {
  AppendFile file;
  file.handle_ = open_descriptor(path, O_WRONLY | O_APPEND, 0644, error);
  return file;
}

bool AppendFile::write(std::string_view bytes) {
  // One write call for the whole text, so writers in other processes never split it.
  return is_open() && write_all(static_cast<int>(handle_), bytes);
}

void AppendFile::close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = invalid_handle;
}

LockFile LockFile::open(const std::string& path, std::error_code& error) {
  LockFile file;
  file.handle_ = open_descriptor(path, O_RDWR, 0644, error);
  return file;
}

namespace {

// Open-file-description locks belong to the open file, not to the process, so two handles
// in one process exclude each other.
bool set_lock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  range.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool LockFile::try_lock(std::uint64_t offset, std::uint64_t length) {
  return is_open() && set_lock(static_cast<int>(handle_), F_WRLCK, offset, length);
}

bool LockFile::unlock(std::uint64_t offset, std::uint64_t length) {
  return is_open() && set_lock(static_cast<int>(handle_), F_UNLCK, offset, length);
}

bool LockFile::rewrite(std::string_view text) {
  if (!is_open()) return false;
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, 0) != 0) return false;
  off_t at = 0;
  while (!text.empty()) {
    const ssize_t written = ::pwrite(fd, text.data(), text.size(), at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
  return true;
}

void LockFile::close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = invalid_handle;
}

}  // namespace vellora::platform
