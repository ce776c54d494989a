#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/input_hooks.h"
#include "platform/win32/message_loop.h"
#include "platform/workers.h"

namespace vellora::platform {

namespace {

// The handlers of the hooks this thread installed: a low-level hook is called on the
// thread that installed it.
thread_local HookHandlers* this_threads_handlers = nullptr;

LRESULT CALLBACK keyboard_proc(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && this_threads_handlers && this_threads_handlers->key) {
    const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (down || up) {
      const KeyEvent event{static_cast<unsigned>(record->vkCode), static_cast<std::uint32_t>(record->flags),
                           static_cast<std::uint32_t>(record->time), down};
      if (this_threads_handlers->key(event)) return 1;
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_proc(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && this_threads_handlers && this_threads_handlers->mouse) {
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    this_threads_handlers->mouse(static_cast<unsigned>(message), static_cast<std::uint32_t>(record->flags));
  }
  return CallNextHookEx(nullptr, code, message, data);
}

struct Loop : MessageLoop {
  bool installed = false;
};

class Win32Hooks final : public InputHooks {
 public:
  explicit Win32Hooks(std::string name) : name_(std::move(name)) {}
  ~Win32Hooks() override { stop(); }

  bool start(bool keys, HookHandlers handlers) override {
    loop_ = std::make_shared<Loop>();
    workers::start(name_, [loop = loop_, keys, handlers = std::move(handlers)]() mutable {
      MessageLoop::make_queue();
      this_threads_handlers = &handlers;
      HINSTANCE module = GetModuleHandleW(nullptr);
      HHOOK keyboard = keys ? SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, module, 0) : nullptr;
      HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_proc, module, 0);
      const bool installed = mouse && (!keys || keyboard);
      if (!installed) {
        if (keyboard) UnhookWindowsHookEx(keyboard);
        if (mouse) UnhookWindowsHookEx(mouse);
      }
      {
        std::lock_guard lock(loop->mutex);
        loop->installed = installed;
        loop->report_ready();
      }
      if (installed) {
        MessageLoop::run();
        if (keyboard) UnhookWindowsHookEx(keyboard);
        UnhookWindowsHookEx(mouse);
      }
      this_threads_handlers = nullptr;
      loop->report_ended();
    });
    std::unique_lock lock(loop_->mutex);
    loop_->wait_ready(lock);
    if (!loop_->installed) {
      loop_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return loop_->ended; });
      return false;
    }
    return true;
  }

  void stop() override {
    if (loop_) loop_->quit();
  }

 private:
  std::string name_;
  std::shared_ptr<Loop> loop_;
};

}  // namespace

std::unique_ptr<InputHooks> make_input_hooks(std::string name) { return std::make_unique<Win32Hooks>(std::move(name)); }

bool chord_modifiers_down() {
  const auto down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
  return down(VK_CONTROL) && down(VK_SHIFT) && (down(VK_LWIN) || down(VK_RWIN));
}

}  // namespace vellora::platform
