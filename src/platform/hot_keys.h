// Global hot keys: whether the system would give this process one now, and a thread that
// holds a set of them and serves their presses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellora::platform {

// Registers the hot key (`flags`, `virtual_key`) under `id` with no window, on the calling
// thread, and releases it at once. Nothing when the system granted it, else the system's
// error number. The Linux stand-in has no global hot keys and always grants.
std::optional<unsigned long> try_hot_key(int id, unsigned flags, unsigned virtual_key);

}  // namespace vellora::platform

namespace vellora::platform {

// One global hot key a thread holds: its number on that thread, the modifiers and the key.
struct HotKeyBinding {
  int id = 0;
  unsigned modifiers = 0;
  unsigned virtual_key = 0;
};

// The system's hot-key modifiers, and the flag that keeps a held chord from repeating.
inline constexpr unsigned HOT_KEY_ALT = 0x0001;
inline constexpr unsigned HOT_KEY_CONTROL = 0x0002;
inline constexpr unsigned HOT_KEY_SHIFT = 0x0004;
inline constexpr unsigned HOT_KEY_WINDOWS = 0x0008;
inline constexpr unsigned HOT_KEY_NO_REPEAT = 0x4000;

// The system's error when another program holds the chord already.
inline constexpr unsigned long HOT_KEY_TAKEN = 1409;

// A thread of its own that registers a set of global hot keys, serves their presses from
// its message loop and unregisters them as it ends. Presses reach `on_press` with the
// key's number, on that thread.
class HotKeyThread {
 public:
  virtual ~HotKeyThread() = default;
  // Starts the thread and returns once it has registered what it could: the numbers of
  // the keys the system refused. When any was refused, none stays registered and the
  // thread has ended.
  virtual std::vector<int> start(const std::vector<HotKeyBinding>& keys, std::function<void(int id)> on_press) = 0;
  // The system's error number for the first key the last start had refused; 0 when none was.
  virtual unsigned long refusal_error() const = 0;
  // Ends the loop (the keys are unregistered as it ends) and waits a bounded time for the
  // thread; true when it has ended. Safe to call any number of times.
  virtual bool stop() = 0;
};

// The thread named `name`; a fresh one for each set.
std::unique_ptr<HotKeyThread> make_hot_key_thread(std::string name);

}  // namespace vellora::platform
