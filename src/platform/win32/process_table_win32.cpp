// Windows: the process table from a Toolhelp snapshot.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/process_table.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

// The creation time of an open process, or 0 when it cannot be read.
std::uint64_t creation_time_of(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The process's creation time, or 0 when it cannot be opened.
std::uint64_t creation_time(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 0;
  const std::uint64_t stamp = creation_time_of(process);
  CloseHandle(process);
  return stamp;
}

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> entries;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return entries;
  PROCESSENTRY32W item{};
  item.dwSize = sizeof item;
  for (BOOL more = Process32FirstW(snap, &item); more; more = Process32NextW(snap, &item)) {
    // A process with no threads has ended; only open handles keep it listed.
    if (item.cntThreads == 0) continue;
    ProcessEntry entry;
    entry.pid = static_cast<int>(item.th32ProcessID);
    entry.parent_pid = static_cast<int>(item.th32ParentProcessID);
    entry.name = narrow(item.szExeFile);
    entry.started = creation_time(item.th32ProcessID);
    entries.push_back(std::move(entry));
  }
  CloseHandle(snap);
  return entries;
}

bool end_process(int pid, std::uint64_t started) {
  if (pid <= 0 || started == 0) return false;
  // The open handle keeps the id from being given to another process while it is checked.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool ended = creation_time_of(process) == started && TerminateProcess(process, 1) != 0;
  CloseHandle(process);
  return ended;
}

}  // namespace vellora::platform
