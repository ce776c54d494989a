// Linux: the windows the sign-in watches, as tests arrange them.
#include <map>
#include <mutex>
#include <set>

#include "platform/posix/window_focus_record.h"
#include "platform/process_info.h"

namespace vellora::platform {
namespace {

struct Record {
  std::mutex mutex;
  std::map<WindowHandle, unsigned long> owners;
  std::set<WindowHandle> closed;
};

Record& record() {
  static Record r;
  return r;
}

}  // namespace

bool window_exists(WindowHandle window) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  return window != NO_WINDOW && !r.closed.count(window);
}

std::optional<unsigned long> window_process(WindowHandle window) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  if (window == NO_WINDOW || r.closed.count(window)) return std::nullopt;
  auto owner = r.owners.find(window);
  return owner == r.owners.end() ? current_process_id() : owner->second;
}

namespace recorded {

void set_window_process(WindowHandle window, unsigned long pid) {
  std::lock_guard lock(record().mutex);
  record().owners[window] = pid;
  record().closed.erase(window);
}

void close_window(WindowHandle window) {
  std::lock_guard lock(record().mutex);
  record().closed.insert(window);
}

void reset() {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  r.owners.clear();
  r.closed.clear();
}

}  // namespace recorded
}  // namespace vellora::platform
