// Linux: the process table from /proc.
#include "platform/process_table.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vellora::platform {
namespace {

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Reads /proc/<pid>/stat: the command name (the file name the program was started by, so a
// Claude Code started through a link named claude shows as claude), the state, the parent
// and the start time. False for a process that is gone or has ended.
bool read_entry(const std::string& pid, ProcessEntry& entry) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long long parent = 0;
  if (!(fields >> state >> parent)) return false;
  if (state == "Z" || state == "X") return false;
  std::string field;
  // Fields 5 to 22; the start time is field 22.
  for (int index = 5; index <= 22; ++index)
    if (!(fields >> field)) return false;
  try {
    entry.pid = std::stoi(pid);
    entry.started = std::stoull(field);
  } catch (...) {
    return false;
  }
  entry.parent_pid = static_cast<int>(parent);
  entry.name = line.substr(open + 1, close - open - 1);
  return true;
}

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> entries;
  try {
    DIR* proc = opendir("/proc");
    if (!proc) return entries;
    while (dirent* item = readdir(proc)) {
      if (!all_digits(item->d_name)) continue;
      ProcessEntry entry;
      if (read_entry(item->d_name, entry)) entries.push_back(std::move(entry));
    }
    closedir(proc);
  } catch (...) {
    entries.clear();
  }
  return entries;
}

bool end_process(int pid, std::uint64_t started) {
  if (pid <= 0 || started == 0) return false;
  // A descriptor of the process names it for good: once the start is checked, the signal
  // sent through it reaches that process or, should it have ended meanwhile, none.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  ProcessEntry now;
  const bool same = read_entry(std::to_string(pid), now) && now.started == started;
  const bool ended = same && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
  ::close(fd);
  return ended;
}

}  // namespace vellora::platform
