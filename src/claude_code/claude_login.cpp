#include "claude_code/claude_login.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "claude_code/claude_installer.h"
#include "claude_code/claude_locator.h"
#include "claude_code/claude_processes.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "store/applog.h"
#include "text/digest.h"
#include "text/text_trim.h"

namespace vellora {
namespace {

const char* const LOG = "signin";

std::string flag(bool value) { return value ? "True" : "False"; }

std::string type_name(const std::exception& e) {
  int status = 0;
  char* readable = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : typeid(e).name();
  std::free(readable);
  return name;
}

}  // namespace

std::optional<std::string> find_sign_in_address(std::string_view line) {
  constexpr std::string_view scheme = "https://";
  // A scheme followed at once by white space is no address; a later one may be.
  for (std::size_t at = line.find(scheme); at != std::string_view::npos; at = line.find(scheme, at + 1)) {
    std::size_t end = at + scheme.size();
    while (end < line.size() && std::string_view(" \t\n\v\f\r").find(line[end]) == std::string_view::npos) ++end;
    if (end > at + scheme.size()) return std::string(line.substr(at, end - at));
  }
  return std::nullopt;
}

void OutputLines::feed(std::string_view bytes, const std::function<void(std::string)>& line) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t take =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
    if (!dropping_) {
      const std::size_t room = LOGIN_LINE_LIMIT - pending_.size();
      pending_.append(bytes.data(), std::min(take, room));
      dropping_ = take > room;
    }
    any_ = true;
    if (!found) return;
    line(std::move(pending_));
    pending_.clear();
    dropping_ = any_ = false;
    bytes.remove_prefix(take + 1);
  }
}

std::optional<std::string> OutputLines::finish() {
  if (!any_) return std::nullopt;
  std::string last = std::move(pending_);
  pending_.clear();
  dropping_ = any_ = false;
  return last;
}

std::string credentials_path() {
  std::string folder = platform::env_var("CLAUDE_CONFIG_DIR").value_or("");
  std::filesystem::path dir =
      folder.empty() ? platform::to_path(platform::home_folder()) / ".claude" : platform::to_path(folder);
  return platform::path_string(dir / ".credentials.json");
}

std::optional<std::string> credentials_digest() {
  std::error_code error;
  std::optional<std::string> bytes = platform::read_file(credentials_path(), error);
  if (!bytes) return std::nullopt;
  return sha256_hex(*bytes);
}

std::optional<std::string> signed_in_identity(const nlohmann::json& status) {
  if (!status.is_object()) return std::nullopt;
  auto logged = status.find("loggedIn");
  if (logged == status.end() || !logged->is_boolean() || !logged->get<bool>()) return std::nullopt;
  auto field = [&](const char* name) {
    auto it = status.find(name);
    return it != status.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return field("email") + "|" + field("orgId") + "|" + field("authMethod");
}

Login::Login(Callback on_change, std::optional<std::vector<std::string>> command, platform::Clock& clock,
             StatusProbe probe)
    : on_change_(std::move(on_change)), command_(std::move(command)), clock_(clock),
      probe_(probe ? std::move(probe) : StatusProbe([] { return auth_status(); })) {}

Login::~Login() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (process_) {
    stop_tree();
    // A child of the sign-in (the browser it opened) may hold the output open.
    process_->cancel_reads();
  }
  reader_.join();
  watcher_.join();
}

std::optional<std::string> Login::start() {
  if (process_) return std::string("The sign-in has already started.");
  std::vector<std::string> argv;
  if (command_) {
    argv = *command_;
  } else {
    std::optional<std::string> exe = resolve_cli_exe();
    if (!exe) return std::string("Claude Code is not installed on this machine.");
    argv = {*exe, "auth", "login", "--claudeai"};
  }
  digest_before_ = credentials_digest();
  platform::SpawnOptions options;
  options.argv = argv;
  options.merge_stderr = true;
  platform::SpawnResult spawned = platform::spawn(options);
  if (!spawned) {
    if (!command_ && spawned.failure == platform::SpawnFailure::not_found)
      return std::string("Claude Code is not installed on this machine.");
    return "Could not run Claude Code: " + spawned.message;
  }
  process_ = std::move(spawned.process);
  start_time_ = clock_.now();
  // Both wait on the sign-in's child, so the process's end does not wait for them; the
  // sign-in's end joins them.
  using platform::workers::Lasts;
  reader_ = platform::workers::start_joined(
      "login-read", [this] { read_output(); }, Lasts::until_process_end);
  watcher_ = platform::workers::start_joined(
      "login-watch", [this] { watch(); }, Lasts::until_process_end);
  return std::nullopt;
}

void Login::read_output() {
  char chunk[4096];
  for (;;) {
    // Chunks as they come, not lines: the code prompt ends without a line break.
    std::size_t got = process_->read_stdout(chunk, sizeof chunk);
    if (got == 0) break;
    bool due = false;
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        started_ = true;
        due = true;
      }
      // Split on the bytes, so a character cut between two reads is decoded whole, and
      // search only complete lines, so an address cut between reads is never taken half.
      lines_.feed(std::string_view(chunk, got), [&](std::string line) {
        if (record_line(platform::replace_invalid_utf8(line))) due = true;
      });
    }
    if (due) call_back();
  }
  {
    std::lock_guard lock(mutex_);
    if (std::optional<std::string> last = lines_.finish()) record_line(platform::replace_invalid_utf8(*last));
    reader_done_ = true;
  }
  wake_.notify_all();
}

bool Login::record_line(std::string line) {
  line = std::string(trimmed_end_view(line));
  if (line.empty()) return false;
  output_.push_back(line);
  log_line(LOG, "output: " + line);
  if (url_) return false;
  url_ = find_sign_in_address(line);
  return url_.has_value();
}

void Login::watch() {
  // Who was signed in as the run began: the same account after a change of the file is a
  // refreshed token, not this run's sign-in. The look runs beside the sign-in, so it counts
  // only while the file is still as it was at the start; a file that changed before the look
  // answered leaves the earlier account unknown, and then any account signed in afterwards
  // is this run's.
  // A look that fails (Claude Code could not be run, no thread could be made) counts as
  // nobody signed in: it must not end the watch, which runs on its own thread.
  auto look = [this]() -> std::optional<std::string> {
    try {
      return signed_in_identity(probe_());
    } catch (const std::exception& e) {
      log_line(LOG, std::string("account status could not be read: ") + e.what());
      return std::nullopt;
    }
  };
  std::optional<std::string> identity_before = look();
  if (credentials_digest() != digest_before_) identity_before.reset();
  std::optional<std::string> digest_seen = digest_before_;
  bool change_seen = false;
  std::chrono::steady_clock::time_point change_at{};
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closing_) return;
    lock.unlock();
    std::optional<int> code = process_->exit_code();
    if (!change_seen) {
      std::optional<std::string> digest = credentials_digest();
      if (digest != digest_seen) {
        digest_seen = digest;
        std::optional<std::string> identity = look();
        log_line(LOG,
                 std::string("credentials changed: ") + (!identity                     ? "nobody is signed in"
                                                         : identity == identity_before ? "the same account as before"
                                                                                       : "a new sign-in"));
        if (identity && identity != identity_before) {
          change_seen = true;
          change_at = clock_.now();
        }
      }
    }
    lock.lock();
    if (code) {
      // Let the reader take the last of the output first, so output() is whole once
      // finished; a child that keeps the pipe open is not waited for long.
      wake_.wait_for(lock, std::chrono::seconds(2), [this] { return reader_done_ || closing_; });
      lock.unlock();
      finish(*code == 0 || change_seen);
      return;
    }
    const auto now = clock_.now();
    if (change_seen && now - change_at > LOGIN_EXIT_GRACE) {
      lock.unlock();
      stop_tree();
      finish(true);
      return;
    }
    if (!started_ && now - start_time_ > LOGIN_START_TIMEOUT) {
      lock.unlock();
      stop_tree();
      finish(false);
      return;
    }
    ++looks_;
    wake_.wait_for(lock, LOGIN_POLL, [this] { return closing_; });
  }
}

void Login::finish(bool success) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    succeeded_ = success && !cancelled_;
    std::optional<int> code = process_ ? process_->exit_code() : std::nullopt;
    log_line(LOG, "finished: succeeded=" + flag(*succeeded_) + " cancelled=" + flag(cancelled_) +
                      " exit=" + (code ? std::to_string(*code) : std::string("None")));
  }
  call_back();
}

void Login::stop_tree() {
  if (!process_ || process_->exit_code()) return;
  end_process_tree(process_->pid());
  // The root itself, should the snapshot have missed it.
  process_->kill();
}

void Login::call_back() {
  if (!on_change_) return;
  try {
    on_change_();
  } catch (const std::exception& e) {
    log_line(LOG, "on_change failed: " + type_name(e) + ": " + e.what());
  } catch (...) {
    log_line(LOG, "on_change failed: unknown: ");
  }
}

bool Login::submit_code(const std::string& code) {
  std::string trimmed = trim_white_space(code);
  if (trimmed.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (!process_ || finished_) return false;
  }
  // The code is a credential of a kind: it is written to the process and nowhere else.
  return process_->write_stdin(trimmed + "\n");
}

void Login::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  stop_tree();
}

bool Login::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool Login::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::size_t Login::looks() const {
  std::lock_guard lock(mutex_);
  return looks_;
}

std::optional<bool> Login::succeeded() const {
  std::lock_guard lock(mutex_);
  return succeeded_;
}

bool Login::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::optional<std::string> Login::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

std::vector<std::string> Login::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

}  // namespace vellora
