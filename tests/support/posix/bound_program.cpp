// Linux: runs the program that VELLORA_BOUND_PROGRAM names in this process's place (the
// same process id, environment and streams, less that variable), bound to end when the
// test program that started it ends. It is for a program built without the test programs'
// watcher (test_lifetime.cpp), such as the real vellora: the bond is the system's signal
// to a child whose parent has died, which outlives the exec, so the test program itself
// must be the parent. Anything else is refused, since nothing would then end the program.
#include <signal.h>
#include <sys/prctl.h>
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
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    std::fprintf(stderr, "bound_program: %s\n", std::strerror(errno));
    return 2;
  }
  // Checked once the signal is armed: a parent that has already gone is seen here.
  if (owner_pid <= 0 || ::getppid() != owner_pid) {
    std::fprintf(stderr, "bound_program: not started by the test program\n");
    return 2;
  }
  argv[0] = program.data();
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "bound_program: %s: %s\n", program.c_str(), std::strerror(errno));
  return 127;
}
