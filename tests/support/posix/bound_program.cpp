// Linux: runs the program that VELLORA_BOUND_PROGRAM names in this process's place (the
// same process id, environment and streams, less that variable), bound to end when the
// test program that started it ends. It is for a program built without the test programs'
// watcher (test_lifetime.cpp), such as the real vellora. The bond is a small watcher
// process forked before the exec: it holds a pidfd of the test program and kills the bound
// program the moment the test program ends, and it ends with the bound program by the
// system's signal to a child whose parent has died. (That signal alone cannot bind the
// program to the test: it follows the thread that started the child, and a window is often
// started from a worker thread that ends at once.) The test program itself must be the
// parent; anything else is refused, since nothing would then end the program.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int, char** argv) {
  const char* named = std::getenv("VELLORA_BOUND_PROGRAM");
  if (!named || !*named) {
    std::fprintf(stderr, "bound_program: VELLORA_BOUND_PROGRAM names no program\n");
    return 2;
  }
  std::string program = named;
  ::unsetenv("VELLORA_BOUND_PROGRAM");
  const char* owner = std::getenv("VELLORA_TEST_OWNER");
  const int owner_pid = owner ? std::atoi(owner) : 0;
  // Through syscall(): the C library's header here declares pidfd_open without C linkage.
  const int ended = owner_pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, owner_pid, 0)) : -1;
  // Checked once the handle is held: a parent that has already gone is seen here, and the
  // handle is then the test program's, never a later process's with the same id.
  if (ended < 0 || ::getppid() != owner_pid) {
    std::fprintf(stderr, "bound_program: not started by the test program\n");
    return 2;
  }
  const pid_t bound = ::getpid();
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    std::fprintf(stderr, "bound_program: %s\n", std::strerror(errno));
    return 2;
  }
  if (watcher == 0) {
    // The watcher: it keeps none of the program's streams open, ends when the program does
    // (this thread of it is the one that execs), and kills it when the test program ends.
    for (int fd = 0; fd < 1024; ++fd) {
      if (fd != ended) ::close(fd);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != bound) ::_exit(0);
    pollfd gone{ended, POLLIN, 0};
    while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {
    }
    ::kill(bound, SIGKILL);
    ::_exit(0);
  }
  ::close(ended);
  argv[0] = program.data();
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "bound_program: %s: %s\n", program.c_str(), std::strerror(errno));
  ::kill(watcher, SIGKILL);
  return 127;
}
