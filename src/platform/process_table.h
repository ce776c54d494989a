// The system's table of running processes, read in one pass (for following process trees),
// and force-ending a process it listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellora::platform {

// One running process as the table lists it.
struct ProcessEntry {
  int pid = 0;
  int parent_pid = 0;         // the process that started it (it may have ended since)
  std::string name;           // the executable's file name as the system gives it
  std::uint64_t started = 0;  // when it started, in the system's ticks; 0 when unknown
};

// Every running process once, from one snapshot. Processes that have ended but are still
// listed (a Linux zombie not yet reaped, a Windows process without threads) are left out.
// Any failure gives an empty list.
std::vector<ProcessEntry> process_snapshot();

// Force-ends process `pid` (exit code 1 on Windows, SIGKILL on Linux) while it is still
// the process that started at `started` (a ProcessEntry's stamp): the process is held open
// while its start is checked, so an id the system has given to a later process is never
// ended. False when it could not be opened or ended, or is another process now; an unknown
// start (0) ends nothing.
bool end_process(int pid, std::uint64_t started);

}  // namespace vellora::platform
