// Signing in to Claude Code without a terminal: one hidden run of Claude Code's browser
// sign-in, watched from start to a settled outcome. The outcome is never read from the
// output (its wording is no contract): success is the process ending cleanly, or Claude
// Code's account status naming a sign-in it did not name when the run began. A change of
// the credentials file only makes the watcher ask: a token refreshed or a sign-out made
// elsewhere changes the file too, and is no sign-in. The output gives only the fallback
// sign-in address. Makes no GUI call: every change is reported through a callback on a
// worker thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/worker_threads.h"

namespace vellora {

// A process that has printed nothing by then is stopped as failed.
inline constexpr std::chrono::seconds LOGIN_START_TIMEOUT{10};
// How long a process may keep running after the credentials file changed.
inline constexpr std::chrono::seconds LOGIN_EXIT_GRACE{3};
// How often the watcher looks.
inline constexpr std::chrono::milliseconds LOGIN_POLL{250};

// The longest line of the sign-in's output that is kept, in bytes; the rest of a longer
// line is dropped.
inline constexpr std::size_t LOGIN_LINE_LIMIT = 16 * 1024;

// The first sign-in address in a line: "https://" and the characters up to the next white
// space (at least one), or nothing.
std::optional<std::string> find_sign_in_address(std::string_view line);

// The sign-in's output cut into lines as it arrives, in chunks split anywhere: only
// complete lines come out, each cut to LOGIN_LINE_LIMIT bytes, and every byte is looked at
// once however long a line grows.
class OutputLines {
 public:
  // Adds the next bytes; `line` receives every line they complete, without its line feed.
  void feed(std::string_view bytes, const std::function<void(std::string)>& line);
  // The output has ended: the unfinished last line, if any.
  std::optional<std::string> finish();

 private:
  std::string pending_;
  bool dropping_ = false;  // the pending line reached the limit: drop up to its line feed
  bool any_ = false;       // the pending line has begun
};

// Claude Code's credentials file: `.credentials.json` in CLAUDE_CONFIG_DIR when set and not
// empty, else in `.claude` in the home folder.
std::string credentials_path();
// The SHA-256 of the credentials file's bytes as hexadecimal, or nothing when it cannot be
// read. The file is never parsed or copied.
std::optional<std::string> credentials_digest();

// Who Claude Code's account status says is signed in ("email|organisation|method"), or
// nothing when it says nobody is (an error record included).
std::optional<std::string> signed_in_identity(const nlohmann::json& status);

class Login {
 public:
  using Callback = std::function<void()>;
  // Claude Code's account status record (auth_status unless a test gives another).
  using StatusProbe = std::function<nlohmann::json()>;

  // `on_change` is called with no arguments, on a worker thread, whenever url(), started()
  // or finished() changes. `command` runs in place of Claude Code's sign-in when given.
  // `clock` measures the start time-out and the exit grace; `probe` reads the account.
  explicit Login(Callback on_change, std::optional<std::vector<std::string>> command = std::nullopt,
                 platform::Clock& clock = platform::system_clock(), StatusProbe probe = {});
  // Stops a sign-in still running and waits for its threads; never call it from the
  // change callback, which runs on one of them.
  ~Login();
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  // Starts the sign-in; nothing when it runs, else the sentence for the user ("Claude Code
  // is not installed on this machine." or "Could not run Claude Code: {reason}"). Returns
  // at once; the threads "login-read" and "login-watch" follow the process. Once only.
  std::optional<std::string> start();
  // Hands the code the sign-in page shows to the waiting process, trimmed, with a line
  // feed. False for an empty code, a run not started or finished, or a failed write.
  bool submit_code(const std::string& code);
  // Marks the run cancelled and stops the process tree. A cancelled run never succeeds.
  void cancel();

  // The process has printed something.
  bool started() const;
  // The outcome is settled.
  bool finished() const;
  // How many times the watch has looked at the clock, the process and the credentials: a
  // look begun after a change has seen it.
  std::size_t looks() const;
  // Nothing until finished; then the outcome.
  std::optional<bool> succeeded() const;
  bool cancelled() const;
  // The first sign-in address printed, or nothing.
  std::optional<std::string> url() const;
  // Every non-empty line printed, trailing white space removed, in order.
  std::vector<std::string> output() const;

 private:
  void read_output();
  void watch();
  // Records one line; true when it brought the address.
  bool record_line(std::string line);
  void finish(bool success);
  void stop_tree();
  void call_back();

  Callback on_change_;
  std::optional<std::vector<std::string>> command_;
  platform::Clock& clock_;
  StatusProbe probe_;
  std::unique_ptr<platform::ChildProcess> process_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  OutputLines lines_;  // bytes received but not yet ended by a line feed
  std::vector<std::string> output_;
  std::optional<std::string> url_;
  bool started_ = false;
  bool finished_ = false;
  std::optional<bool> succeeded_;
  bool cancelled_ = false;
  bool reader_done_ = false;
  bool closing_ = false;
  std::size_t looks_ = 0;
  std::optional<std::string> digest_before_;
  std::chrono::steady_clock::time_point start_time_;

  platform::workers::Joined reader_, watcher_;
};

}  // namespace vellora
