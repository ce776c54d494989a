// Windows: process handles opened with SYNCHRONIZE and an auto-reset event, waited on with
// WaitForMultipleObjects (wait for any).
#include "platform/process_wait.h"

#include <windows.h>

namespace vellora::platform {
namespace {

class HandleWaiter final : public ProcessWaiter {
 public:
  explicit HandleWaiter(HANDLE wake) : wake_(wake) {}
  ~HandleWaiter() override {
    close_all();
    CloseHandle(wake_);
  }

  void wake() override { SetEvent(wake_); }

  bool open(const std::vector<int>& pids) override {
    close_all();
    for (int pid : pids) {
      HANDLE process = pid > 0 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)) : nullptr;
      if (!process) {
        close_all();
        return false;
      }
      handles_.push_back(process);
    }
    return true;
  }

  Outcome wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::vector<HANDLE> objects{wake_};
    objects.insert(objects.end(), handles_.begin(), handles_.end());
    if (objects.size() > MAXIMUM_WAIT_OBJECTS) objects.resize(MAXIMUM_WAIT_OBJECTS);
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(), FALSE,
                                                timeout ? static_cast<DWORD>(timeout->count()) : INFINITE);
    if (result == WAIT_OBJECT_0) return Outcome::woken;
    if (result == WAIT_TIMEOUT) return Outcome::timed_out;
    if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + objects.size()) return Outcome::ended;
    if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + objects.size()) {
      return Outcome::ended;
    }
    return Outcome::failed;
  }

  void close_all() override {
    for (HANDLE process : handles_) CloseHandle(process);
    handles_.clear();
  }

 private:
  HANDLE wake_;
  std::vector<HANDLE> handles_;
};

}  // namespace

std::unique_ptr<ProcessWaiter> make_process_waiter() {
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake) return nullptr;
  return std::make_unique<HandleWaiter>(wake);
}

}  // namespace vellora::platform
