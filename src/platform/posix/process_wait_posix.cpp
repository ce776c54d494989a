// Linux: a pidfd per process (readable once it has ended) and an eventfd for the wake-up,
// all waited on with one poll.
#include "platform/process_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vellora::platform {
namespace {

class PidfdWaiter final : public ProcessWaiter {
 public:
  explicit PidfdWaiter(int wake) : wake_(wake) {}
  ~PidfdWaiter() override {
    close_all();
    ::close(wake_);
  }

  void wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  bool open(const std::vector<int>& pids) override {
    close_all();
    for (int pid : pids) {
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (fd < 0) {
        close_all();
        return false;
      }
      fds_.push_back(fd);
    }
    return true;
  }

  Outcome wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::vector<pollfd> entries;
    entries.push_back({wake_, POLLIN, 0});
    for (int fd : fds_) entries.push_back({fd, POLLIN, 0});
    while (true) {
      const int ready = ::poll(entries.data(), entries.size(), timeout ? static_cast<int>(timeout->count()) : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Outcome::failed;
      if (ready == 0) return Outcome::timed_out;
      break;
    }
    if (entries[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      return Outcome::woken;
    }
    return Outcome::ended;
  }

  void close_all() override {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  int wake_;
  std::vector<int> fds_;
};

}  // namespace

std::unique_ptr<ProcessWaiter> make_process_waiter() {
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return nullptr;
  return std::make_unique<PidfdWaiter>(wake);
}

}  // namespace vellora::platform
