#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/posix/shell_record.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/workers.h"

namespace vellora::platform {
namespace {
std::mutex mutex;
std::vector<std::string> opened;
bool answer = true;
std::atomic<bool> for_real{false};

// How long the opener is given to say how it went. Handing an address on (to the desktop's
// own service) takes a moment; an opener still running after this is showing it itself.
constexpr auto OPENER_ANSWERS_WITHIN = std::chrono::seconds(3);

bool record(const std::string& address) {
  std::lock_guard lock(mutex);
  opened.push_back(address);
  return answer;
}
}  // namespace

bool open_with_desktop(const std::string& address) {
  // Never an option of the opener's own.
  if (address.empty() || address.front() == '-') return false;
  const std::optional<std::string> opener = find_program("xdg-open");
  if (!opener) return false;
  // The address is the shell's second parameter, so it is passed on whole and never read
  // as shell words; the opener's output goes nowhere, so nothing it starts writes into a
  // pipe this process closes.
  SpawnOptions options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$1\" </dev/null >/dev/null 2>&1", *opener, address};
  SpawnResult started = spawn(options);
  if (!started) return false;
  std::shared_ptr<ChildProcess> child(std::move(started.process));
  if (const std::optional<int> code = child->wait_for(OPENER_ANSWERS_WITHIN)) return *code == 0;
  workers::start(
      "opener-wait", [child] { child->wait(); }, workers::Lasts::until_process_end);
  return true;
}

bool open_address(const std::string& address) { return for_real.load() ? open_with_desktop(address) : record(address); }

void open_addresses_for_real() { for_real.store(true); }

std::vector<std::string> opened_addresses() {
  std::lock_guard lock(mutex);
  return opened;
}

void clear_opened_addresses() {
  std::lock_guard lock(mutex);
  opened.clear();
  answer = true;
}

void set_open_result(bool result) {
  std::lock_guard lock(mutex);
  answer = result;
}

}  // namespace vellora::platform
