// Windows: a test program puts itself into a job object that kills every process in it
// when its last handle closes. Each process the test starts, and everything those start,
// is created inside the job (nested jobs of the program's own included), and the one handle
// to it is this process's, closed by the system however the program ends: a pass, a crash,
// ctest's time-out. So no helper outlives its test to hold the test run's output open, and
// none is looked for by walking a process tree. Runs before main, from a static object.
#include <windows.h>

#include <cstdio>

namespace {

struct TestJob {
  TestJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
        AssignProcessToJobObject(job, GetCurrentProcess()))
      return;  // the handle stays open for as long as the program runs
    std::fprintf(stderr, "test job: processes this test starts may outlive it (error %lu)\n", GetLastError());
    if (job) CloseHandle(job);
  }
} test_job;

}  // namespace
