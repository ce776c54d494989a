// The shared state of a thread that serves a message loop for a watcher (hot keys, hooks,
// raw input): the starter waits until the thread is ready, and stopping posts the quit
// message and waits a bounded time for the thread to end.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vellora::platform {

struct MessageLoop {
  std::mutex mutex;
  std::condition_variable changed;
  DWORD thread_id = 0;
  bool ready = false;
  bool ended = false;

  // On the loop's thread, before anyone is told it is ready: makes its message queue, so a
  // quit posted straight after start is never lost.
  static void make_queue() {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  }
  // Runs the standard loop (get, translate, dispatch) until the quit message.
  static void run() {
    MSG msg;
    for (;;) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // On the loop's thread, with `mutex` held: records the thread and wakes the starter.
  void report_ready() {
    thread_id = GetCurrentThreadId();
    ready = true;
    changed.notify_all();
  }
  // On the loop's thread, last.
  void report_ended() {
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
  void wait_ready(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] { return ready; });
  }
  // Posts the quit message (tried again while the queue is full, never lost quietly) and
  // waits up to 2 seconds for the end; true when the thread has ended.
  bool quit() {
    std::unique_lock lock(mutex);
    if (!ended && thread_id) {
      for (int attempt = 0; attempt < 50 && !ended; ++attempt) {
        if (PostThreadMessageW(thread_id, WM_QUIT, 0, 0)) break;
        changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return ended; });
      }
    }
    return changed.wait_for(lock, std::chrono::seconds(2), [&] { return ended; });
  }
};

}  // namespace vellora::platform
