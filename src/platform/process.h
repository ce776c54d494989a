// Child processes: starting a program from an argument vector with its own stdin, stdout
// and stderr pipes (and no other inherited handle), and the hidden command runner.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::platform {

// An environment block: name and value pairs, UTF-8.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct SpawnOptions {
  // argv[0] is the program: a path, or a bare name looked up along this process's PATH
  // (absolute entries only; the current folder is never searched).
  std::vector<std::string> argv;
  // The child's working folder; empty means this process's current folder.
  std::string cwd;
  // The child's whole environment; nothing means a copy of this process's environment.
  std::optional<Environment> env;
  // Starts the child in a group of its own (a process group, a job object on Windows) so
  // kill() also ends everything the child started.
  bool own_group = false;
  // The child's stderr goes to its stdout pipe, so both arrive in order on one stream;
  // read_stderr then reads nothing.
  bool merge_stderr = false;
};

enum class SpawnFailure { none, not_found, bad_folder, failed };

class ChildProcess;

// What spawn() answers: the running child, or why it could not be started.
struct SpawnResult {
  std::unique_ptr<ChildProcess> process;
  SpawnFailure failure = SpawnFailure::none;
  std::string message;  // the system's reason, for logs
  explicit operator bool() const { return process != nullptr; }
};

// A running (or finished) child process and the parent's ends of its three pipes.
// Reads and writes block, so each stream is meant for one thread of its own; wait, kill
// and terminate may be called from any thread. Destroying the handle closes the pipes and
// reaps the child if it has exited; it neither waits for nor kills a running child.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // Writes all of data to the child's stdin; false when the pipe is closed or broken.
  virtual bool write_stdin(std::string_view data) = 0;
  // Closes the child's stdin, so it reads end of file. Later writes fail.
  virtual void close_stdin() = 0;
  // Reads what is there of stdout (waiting for at least one byte); 0 at end of stream,
  // on error, or once cancel_reads() was called.
  virtual std::size_t read_stdout(char* buffer, std::size_t size) = 0;
  // As read_stdout, for stderr.
  virtual std::size_t read_stderr(char* buffer, std::size_t size) = 0;
  // Wakes every blocked read and makes later reads answer 0 (for a grandchild that keeps
  // a pipe open after the child itself is gone).
  virtual void cancel_reads() = 0;

  // Waits up to timeout for the child to end; its exit code, or nothing if still running.
  virtual std::optional<int> wait_for(std::chrono::milliseconds timeout) = 0;
  // Waits for the child to end and answers its exit code.
  virtual int wait() = 0;
  // The exit code if the child has ended (checked now, without waiting).
  virtual std::optional<int> exit_code() = 0;
  // Asks the child to end (SIGTERM; on Windows, where there is no polite request for a
  // windowless child, the same as kill()). Nothing once it has ended.
  virtual void terminate() = 0;
  // Ends the child (and its group, when started with own_group) at once.
  virtual void kill() = 0;
  // The child's process id.
  virtual int pid() const = 0;
};

// Starts a program. On Windows the child has no console window, only its own pipe ends
// are inherited and its environment holds NoDefaultCurrentDirectoryInExePath=1.
SpawnResult spawn(const SpawnOptions& options);

// Finds a bare program name along this process's PATH (adding ".exe" on Windows when the
// name has no extension); a name with a folder part is answered as given if it exists.
std::optional<std::string> find_program(const std::string& name);

// Quotes an argument vector into one Windows command line by the C runtime's rules, so
// the child's argv is exactly the vector given.
std::string quote_command_line(const std::vector<std::string>& argv);

// This process's own arguments, UTF-8 (on Windows read from the wide command line).
std::vector<std::string> program_arguments(int argc, char** argv);

// What run_hidden() answers.
struct HiddenResult {
  bool started = false;                       // false: the program could not be started
  SpawnFailure failure = SpawnFailure::none;  // why, when not started
  std::string message;                        // the system's reason when not started
  bool timed_out = false;                     // killed at the time-out
  int exit_code = -1;                         // meaningful when started and not timed out
  std::string out;                            // stdout, UTF-8 (undecodable bytes replaced)
  std::string err;                            // stderr, likewise

  // How the run went, in one word.
  enum class Outcome { ran, not_found, not_started, timed_out };
  Outcome outcome() const {
    if (!started) return failure == SpawnFailure::not_found ? Outcome::not_found : Outcome::not_started;
    return timed_out ? Outcome::timed_out : Outcome::ran;
  }
  // It ran to its end (whatever its exit code).
  bool ok() const { return outcome() == Outcome::ran; }
};

// Runs one command without a window, stdin closed, capturing stdout and stderr apart;
// kills it (and what it started) when timeout passes. Blocks; call it off the GUI thread.
HiddenResult run_hidden(const std::vector<std::string>& argv, const std::string& cwd, std::chrono::milliseconds timeout,
                        const std::optional<Environment>& env = std::nullopt);

// Text as valid UTF-8: every undecodable byte sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace vellora::platform
