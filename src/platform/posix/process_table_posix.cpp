// Linux: the process table from /proc.
#include "platform/process_table.h"

#include <dirent.h>
#include <signal.h>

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

bool end_process(int pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

}  // namespace vellora::platform
