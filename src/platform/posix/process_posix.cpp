// Child processes on Linux: posix_spawn with close-on-exec pipes, so the child inherits
// its three pipe ends and nothing else.
#include "platform/known_folders.h"
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace vellora::platform {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A close-on-exec pipe whose ends are both above the standard descriptors, so moving
// the child's end onto 0, 1 or 2 always clears close-on-exec.
bool make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int k = 0; k < 2; ++k) {
    if (fds[k] <= 2) {
      int moved = ::fcntl(fds[k], F_DUPFD_CLOEXEC, 3);
      ::close(fds[k]);
      fds[k] = moved;
    }
  }
  if (fds[0] < 0 || fds[1] < 0) {
    close_fd(fds[0]);
    close_fd(fds[1]);
    return false;
  }
  return true;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int in, int out, int err, int cancel_read, int cancel_write, bool own_group)
      : pid_(pid), in_(in), out_(out), err_(err), cancel_read_(cancel_read), cancel_write_(cancel_write),
        own_group_(own_group) {
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  }

  ~PosixChild() override {
    close_stdin();
    close_fd(out_);
    close_fd(err_);
    close_fd(cancel_read_);
    close_fd(cancel_write_);
    close_fd(pidfd_);
    std::lock_guard lock(reap_mutex_);
    poll_locked();
  }

  bool write_stdin(std::string_view data) override {
    std::lock_guard lock(in_mutex_);
    if (in_ < 0) return false;
    // A child that has closed its stdin must not end this process with SIGPIPE.
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    bool ok = true;
    while (!data.empty()) {
      ssize_t wrote = ::write(in_, data.data(), data.size());
      if (wrote < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      data.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (!ok && errno == EPIPE) {
      timespec none{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
  }

  void close_stdin() override {
    std::lock_guard lock(in_mutex_);
    close_fd(in_);
  }

  std::size_t read_stdout(char* buffer, std::size_t size) override { return read_from(out_, buffer, size); }
  std::size_t read_stderr(char* buffer, std::size_t size) override { return read_from(err_, buffer, size); }

  void cancel_reads() override {
    char byte = 1;
    // The pipe is never drained, so it stays readable and wakes every later poll too.
    ssize_t wrote;
    do {
      wrote = ::write(cancel_write_, &byte, 1);
    } while (wrote < 0 && errno == EINTR);
  }

  std::optional<int> wait_for(std::chrono::milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
      {
        std::lock_guard lock(reap_mutex_);
        if (auto code = poll_locked()) return code;
      }
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        int ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
        ::poll(&p, 1, ms);
      } else {
        // No pidfd (old kernel or a sandbox): poll the child's state, backing off.
        std::this_thread::sleep_for(std::min(step, left));
        step = std::min(step * 2, std::chrono::milliseconds(50));
      }
    }
  }

  int wait() override {
    for (;;) {
      if (auto code = wait_for(std::chrono::hours(1))) return *code;
    }
  }

  std::optional<int> exit_code() override {
    std::lock_guard lock(reap_mutex_);
    return poll_locked();
  }

  void terminate() override { send(SIGTERM); }
  void kill() override { send(SIGKILL); }
  int pid() const override { return static_cast<int>(pid_); }

 private:
  std::size_t read_from(int fd, char* buffer, std::size_t size) {
    if (fd < 0 || size == 0) return 0;
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_read_, POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      if (fds[1].revents != 0) return 0;
      ssize_t got = ::read(fd, buffer, size);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return 0;
      }
      return static_cast<std::size_t>(got);
    }
  }

  // Reaps the child if it has ended; its exit code then. Caller holds reap_mutex_.
  std::optional<int> poll_locked() {
    if (reaped_) return code_;
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) {
      reaped_ = true;
      code_ = decode_status(status);
    } else if (got < 0) {
      // Someone else reaped it; its code is lost.
      reaped_ = true;
      code_ = -1;
    }
    if (reaped_) return code_;
    return std::nullopt;
  }

  void send(int signal) {
    std::lock_guard lock(reap_mutex_);
    if (own_group_) {
      // The group outlives its leader while anything in it runs, so its id stays ours.
      ::kill(-pid_, signal);
      return;
    }
    if (!poll_locked()) ::kill(pid_, signal);
  }

  pid_t pid_;
  int in_, out_, err_, cancel_read_, cancel_write_;
  int pidfd_ = -1;
  bool own_group_;
  std::mutex in_mutex_;
  std::mutex reap_mutex_;
  bool reaped_ = false;
  int code_ = -1;
};

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (const std::string& entry : split_list(path, ':')) {
    // Relative entries (an empty one means the current folder) are never searched.
    if (entry.empty() || entry.front() != '/') continue;
    std::string candidate = entry;
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

SpawnResult spawn(const SpawnOptions& options) {
  SpawnResult result;
  if (options.argv.empty()) {
    result.failure = SpawnFailure::not_found;
    result.message = "no program named";
    return result;
  }
  std::optional<std::string> program = find_program(options.argv[0]);
  if (!program) {
    result.failure = SpawnFailure::not_found;
    result.message = "program not found: " + options.argv[0];
    return result;
  }
  if (!options.cwd.empty() && !is_folder(options.cwd)) {
    result.failure = SpawnFailure::bad_folder;
    result.message = "working folder does not exist: " + options.cwd;
    return result;
  }

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, cancel[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err, cancel}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err) || !make_pipe(cancel)) {
    result.failure = SpawnFailure::failed;
    result.message = std::string("pipe: ") + std::strerror(errno);
    close_all();
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, options.merge_stderr ? out[1] : err[1], 2);
  // Close-on-exec covers what this process opens itself; this covers what a library
  // opened without it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> args;
  for (const std::string& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  std::vector<char*> env;
  char** envp = environ;
  if (options.env) {
    for (const auto& [name, value] : *options.env) env_strings.push_back(name + "=" + value);
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    envp = env.data();
  }

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.failure = rc == ENOENT || rc == EACCES || rc == ENOEXEC ? SpawnFailure::not_found : SpawnFailure::failed;
    result.message = "cannot start " + *program + ": " + std::strerror(rc);
    close_all();
    return result;
  }
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  result.process = std::make_unique<PosixChild>(pid, in[1], out[0], err[0], cancel[0], cancel[1], options.own_group);
  return result;
}

}  // namespace vellora::platform
