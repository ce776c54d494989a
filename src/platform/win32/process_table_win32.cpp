// Windows: the process table from a Toolhelp snapshot.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/process_table.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

// The process's creation time, or 0 when it cannot be opened.
std::uint64_t creation_time(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  std::uint64_t stamp = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user))
    stamp = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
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

bool end_process(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool ended = TerminateProcess(process, 1) != 0;
  CloseHandle(process);
  return ended;
}

}  // namespace vellora::platform
