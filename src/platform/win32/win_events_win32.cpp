// Windows: an out-of-context WinEvent hook for every event from the first system event to
// the last object event, on a thread that runs the message loop the callbacks arrive in.
#include "platform/win_events.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/workers.h"

namespace vellora::platform {

struct WinEventHook::State {
  Deliver deliver;
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;  // the hook thread has tried to set the hook
  bool hooked = false;
  DWORD thread_id = 0;
  bool finished = false;  // the hook thread has ended
  bool stopped = false;
};

namespace {

// The hook thread's own state: callbacks arrive on the thread that set the hook.
thread_local WinEventHook::State* current = nullptr;

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  try {
    if (current && current->deliver)
      current->deliver(RawWinEvent{event, reinterpret_cast<std::uintptr_t>(window), object, child});
  } catch (...) {
    // Nothing may leave a system callback.
  }
}

void run_hook(const std::shared_ptr<WinEventHook::State>& state) {
  current = state.get();
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's message queue
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, 0x80FF, nullptr, on_win_event, 0, 0, WINEVENT_OUTOFCONTEXT);
  {
    std::lock_guard hold(state->mutex);
    state->thread_id = GetCurrentThreadId();
    state->hooked = hook != nullptr;
    state->ready = true;
  }
  state->changed.notify_all();
  if (hook) {
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
  }
  current = nullptr;
  {
    std::lock_guard hold(state->mutex);
    state->finished = true;
  }
  state->changed.notify_all();
}

}  // namespace

WinEventHook::WinEventHook(Deliver deliver, std::chrono::milliseconds wait) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
  // A worker the shutdown wait joins, or gives up on while the system holds it in its hook.
  workers::start("focus-log-hooks", [state = state_] { run_hook(state); });
  std::unique_lock hold(state_->mutex);
  state_->changed.wait_for(hold, wait, [&] { return state_->ready; });
}

WinEventHook::~WinEventHook() { stop(std::chrono::seconds(2)); }

bool WinEventHook::hooked() const {
  std::lock_guard hold(state_->mutex);
  return state_->hooked;
}

void WinEventHook::stop(std::chrono::milliseconds wait) {
  std::unique_lock hold(state_->mutex);
  if (state_->stopped) return;
  state_->stopped = true;
  if (state_->thread_id != 0) PostThreadMessageW(state_->thread_id, WM_QUIT, 0, 0);
  // The thread holds its own state: one still inside the system's hook is left to end.
  state_->changed.wait_for(hold, wait, [&] { return state_->finished; });
}

}  // namespace vellora::platform
