// Linux: every process a test starts ends when the test program ends, whether it passes,
// crashes or is killed at ctest's time-out. A test program names itself in
// VELLORA_TEST_OWNER ("PID START-STAMP"); each helper program built with this file, and so
// everything the helpers start with the environment they inherit, holds a pidfd of that
// process and ends the moment it becomes readable. It is the test program that bounds a
// helper's life, not the helper's parent: a window started by a helper outlives its starter
// as it would for a user, and a test that ends a process tree still sees what it ended.
// Runs before main, from a static object; built with VELLORA_TEST_PROGRAM 1 for test
// programs and 0 for their helpers.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/process_identity.h"

namespace {

constexpr bool is_test_program = VELLORA_TEST_PROGRAM;
const char* const OWNER = "VELLORA_TEST_OWNER";

// Ends this process when the test program named by `owner` has ended (or already has).
void end_with(const std::string& owner) {
  int pid = 0;
  unsigned long long stamp = 0;
  if (std::sscanf(owner.c_str(), "%d %llu", &pid, &stamp) != 2 || pid <= 0) return;
  // Through syscall(): the C library's header here declares pidfd_open without C linkage.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) {
    if (errno == ESRCH) ::kill(::getpid(), SIGKILL);
    return;  // no pidfds here: nothing to wait on
  }
  // The id is checked once the handle is held, so a later process given the same id is
  // never taken for the test program.
  if (vellora::platform::process_start_stamp(pid) != stamp) ::kill(::getpid(), SIGKILL);
  std::thread([handle] {
    pollfd ended{handle, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::kill(::getpid(), SIGKILL);
  }).detach();
}

struct EndWithTheTest {
  EndWithTheTest() {
    if (auto owner = vellora::platform::env_var(OWNER)) end_with(*owner);
    if constexpr (is_test_program) {
      const int self = static_cast<int>(::getpid());
      vellora::platform::set_env_var(
          OWNER, std::to_string(self) + " " + std::to_string(vellora::platform::process_start_stamp(self)));
    }
  }
} end_with_the_test;

}  // namespace
