#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/hot_key_loop.h"
#include "platform/workers.h"

namespace vellora::platform {

namespace {

// The loop's thread, to post its quit to, and the keys the system refused.
struct Loop : HotKeyLoop {
  DWORD thread_id = 0;
  std::vector<int> refused;
  unsigned long error = 0;
};

class Win32HotKeyThread final : public HotKeyThreadOver<Loop> {
 public:
  using HotKeyThreadOver::HotKeyThreadOver;
  ~Win32HotKeyThread() override { stop(); }

  std::vector<int> start(const std::vector<HotKeyBinding>& keys, std::function<void(int)> on_press) override {
    loop_ = std::make_shared<Loop>();
    workers::start(name_, [loop = loop_, keys, on_press = std::move(on_press)] {
      // The message queue exists before anyone is told the thread is ready, so a quit
      // posted straight after start is never lost.
      MSG msg;
      PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      std::vector<int> registered;
      std::vector<int> refused;
      unsigned long error = 0;
      for (const HotKeyBinding& key : keys) {
        if (RegisterHotKey(nullptr, key.id, key.modifiers, key.virtual_key)) {
          registered.push_back(key.id);
        } else {
          if (refused.empty()) error = GetLastError();
          refused.push_back(key.id);
        }
      }
      if (!refused.empty()) {
        for (int id : registered) UnregisterHotKey(nullptr, id);
        registered.clear();
      }
      {
        std::lock_guard lock(loop->mutex);
        loop->thread_id = GetCurrentThreadId();
        loop->refused = refused;
        loop->error = error;
        loop->ready = true;
        loop->changed.notify_all();
      }
      if (refused.empty()) {
        for (;;) {
          const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
          if (got == 0 || got == -1) break;
          if (msg.message == WM_HOTKEY) on_press(static_cast<int>(msg.wParam));
        }
        for (int id : registered) UnregisterHotKey(nullptr, id);
      }
      std::lock_guard lock(loop->mutex);
      loop->ended = true;
      loop->changed.notify_all();
    });
    wait_ready();
    std::lock_guard lock(loop_->mutex);
    return loop_->refused;
  }

  unsigned long refusal_error() const override {
    if (!loop_) return 0;
    std::lock_guard lock(loop_->mutex);
    return loop_->error;
  }

 private:
  void ask_to_end(std::unique_lock<std::mutex>& lock) override {
    if (loop_->ended || !loop_->thread_id) return;
    // A post can fail while the queue is full; it is tried again, and never lost quietly.
    for (int attempt = 0; attempt < 50 && !loop_->ended; ++attempt) {
      if (PostThreadMessageW(loop_->thread_id, WM_QUIT, 0, 0)) break;
      loop_->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return loop_->ended; });
    }
  }
};

}  // namespace

std::unique_ptr<HotKeyThread> make_hot_key_thread(std::string name) {
  return std::make_unique<Win32HotKeyThread>(std::move(name));
}

}  // namespace vellora::platform
