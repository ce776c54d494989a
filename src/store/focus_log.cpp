#include "store/focus_log.h"

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/desktop_windows.h"
#include "platform/win_events.h"
#include "platform/workers.h"

namespace vellora {

namespace {

using Clock = std::chrono::steady_clock;
using ordered_json = nlohmann::ordered_json;

struct NamedEvent {
  std::uint32_t event;
  const char* name;
};

constexpr std::array<NamedEvent, 43> EVENT_NAMES{{
    {1, "sound"},
    {2, "alert"},
    {3, "foreground"},
    {4, "menu_start"},
    {5, "menu_end"},
    {6, "menu_popup_start"},
    {7, "menu_popup_end"},
    {16, "dialog_start"},
    {17, "dialog_end"},
    {18, "scrolling_start"},
    {19, "scrolling_end"},
    {22, "minimize_start"},
    {23, "minimize_end"},
    {32768, "create"},
    {32769, "destroy"},
    {32770, "show"},
    {32771, "hide"},
    {32772, "reorder"},
    {32773, "focus"},
    {32774, "selection"},
    {32775, "selection_add"},
    {32776, "selection_remove"},
    {32777, "selection_within"},
    {32778, "state_change"},
    {32780, "name_change"},
    {32781, "description_change"},
    {32782, "value_change"},
    {32783, "parent_change"},
    {32784, "help_change"},
    {32785, "default_action_change"},
    {32786, "accelerator_change"},
    {32787, "invoked"},
    {32788, "text_selection_changed"},
    {32789, "content_scrolled"},
    {32791, "cloaked"},
    {32792, "uncloaked"},
    {32793, "live_region_changed"},
    // The system's later object events.
    {32800, "hosted_objects_invalidated"},
    {32801, "drag_start"},
    {32802, "drag_cancel"},
    {32803, "drag_complete"},
    {32816, "text_edit"},
    {32817, "content_changed"},
}};

double rounded3(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

}  // namespace

std::string focus_key_name(int key_code, int unicode_key, bool ctrl, bool alt, bool shift) {
  std::string out;
  if (ctrl) out += "ctrl+";
  if (alt) out += "alt+";
  if (shift) out += "shift+";
  const bool types_character = unicode_key >= 32 && unicode_key != 127 && !(unicode_key >= 0x80 && unicode_key <= 0x9F);
  const bool typing_key = types_character || (key_code >= 32 && key_code <= 126) ||
                          (key_code >= 128 && key_code <= 255) || (key_code >= 324 && key_code <= 339) ||
                          key_code == 368 || (key_code >= 386 && key_code <= 392);
  if (typing_key && ctrl == alt) return out + "char";
  return out + std::to_string(key_code);
}

std::optional<std::string> win_event_name(std::uint32_t event) {
  for (const auto& named : EVENT_NAMES) {
    if (named.event == event) return named.name;
  }
  return std::nullopt;
}

std::string win_event_label(std::uint32_t event) {
  if (auto name = win_event_name(event)) return *name;
  static const char* hex = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), hex[event & 15]);
    event >>= 4;
  } while (event != 0);
  return "0x" + digits;
}

// The watcher of one top-level window: the hook only queues what concerns the window (and
// every foreground change); a second thread describes each event and writes it, since a
// description may call UI Automation, which must never run inside the hook's callback. Both
// threads share the queue's state, which outlives a watcher that gave up waiting for them.
class WinEventWatch {
 public:
  WinEventWatch(std::uintptr_t root, std::shared_ptr<StreamLog> writer, FocusDescriber describe)
      : shared_(std::make_shared<Shared>()) {
    shared_->root = root;
    shared_->writer = std::move(writer);
    shared_->describe = std::move(describe);
    platform::workers::start("focus-log-describe", [shared = shared_] { describe_loop(*shared); });
    hook_ = std::make_unique<platform::WinEventHook>(
        [shared = shared_](const platform::RawWinEvent& raw) { arrive(*shared, raw); }, std::chrono::seconds(2));
  }
  ~WinEventWatch() { stop(); }

  void stop() {
    if (!hook_) return;
    hook_->stop(std::chrono::seconds(2));
    hook_.reset();
    std::unique_lock hold(shared_->mutex);
    shared_->ending = true;
    shared_->changed.notify_all();
    // The worker holds the shared state itself: one still describing is left to end.
    shared_->changed.wait_for(hold, std::chrono::seconds(2), [&] { return shared_->finished; });
  }

 private:
  struct Arrival {
    Clock::time_point at;
    platform::RawWinEvent raw;
  };
  struct Shared {
    std::uintptr_t root = 0;
    std::shared_ptr<StreamLog> writer;
    FocusDescriber describe;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Arrival> queue;
    bool ending = false;
    bool finished = false;
  };

  // On the hook's thread: one ancestor query and a queue append.
  static void arrive(Shared& shared, const platform::RawWinEvent& raw) {
    if (raw.window == 0 || raw.event == platform::EVENT_LOCATION_CHANGE) return;
    if (raw.event != platform::EVENT_FOREGROUND && platform::window_root(raw.window) != shared.root) return;
    {
      std::lock_guard hold(shared.mutex);
      shared.queue.push_back(Arrival{Clock::now(), raw});
    }
    shared.changed.notify_all();
  }

  static void describe_loop(Shared& shared) {
    for (;;) {
      std::unique_lock hold(shared.mutex);
      shared.changed.wait(hold, [&] { return !shared.queue.empty() || shared.ending; });
      if (shared.queue.empty()) break;  // the end, with everything queued before it written
      Arrival arrival = shared.queue.front();
      shared.queue.pop_front();
      hold.unlock();
      write(shared, arrival);
    }
    {
      std::lock_guard hold(shared.mutex);
      shared.finished = true;
    }
    shared.changed.notify_all();
  }

  static void write(Shared& shared, const Arrival& arrival) {
    try {
      const auto& raw = arrival.raw;
      ordered_json fields = ordered_json::object();
      fields["event"] = win_event_label(raw.event);
      fields["class"] = platform::window_class_name(raw.window);
      fields["obj"] = raw.object;
      fields["child"] = raw.child;
      if (raw.event == platform::EVENT_FOREGROUND) {
        fields["title"] = platform::window_title(raw.window);
        fields["ours"] = platform::window_root(raw.window) == shared.root;
      } else if (raw.event == platform::EVENT_FOCUS) {
        std::optional<std::string> focus = shared.describe ? shared.describe() : std::nullopt;
        fields["focus"] = focus ? ordered_json(*focus) : ordered_json(nullptr);
      }
      fields["late"] = rounded3(std::chrono::duration<double>(Clock::now() - arrival.at).count());
      shared.writer->event("winevent", fields);
    } catch (const std::exception& e) {
      shared.writer->event("winevent", ordered_json{{"error", e.what()}});
    } catch (...) {
      shared.writer->event("winevent", ordered_json{{"error", "the event could not be described"}});
    }
  }

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<platform::WinEventHook> hook_;
};

FocusLog::FocusLog(std::optional<bool> enabled, std::optional<std::string> path, FocusDescriber describe)
    : describe_(std::move(describe)) {
  StreamLogOptions options = focus_log_options();
  options.enabled = enabled;
  options.path = std::move(path);
  writer_ = std::make_shared<StreamLog>(options);
}

FocusLog::~FocusLog() { close(); }

bool FocusLog::enabled() const { return writer_->enabled(); }
std::optional<std::string> FocusLog::path() const { return writer_->path(); }

void FocusLog::attach(std::uintptr_t root) {
  root_ = root;
  keep_watcher_in_step();
}

void FocusLog::set_enabled(bool on) {
  if (!on) watch_.reset();  // stopped before the file closes, so its last events are written
  writer_->set_enabled(on);
  keep_watcher_in_step();
}

void FocusLog::event(const std::string& source, const nlohmann::ordered_json& fields) {
  try {
    writer_->event(source, fields);
  } catch (...) {
  }
}

void FocusLog::event(const std::string& source, const nlohmann::json& fields) {
  try {
    writer_->event(source, fields);
  } catch (...) {
  }
}

void FocusLog::close() {
  watch_.reset();
  writer_->close();
}

void FocusLog::keep_watcher_in_step() {
  if (writer_->enabled() && root_ != 0) {
    if (!watch_) watch_ = std::make_unique<WinEventWatch>(root_, writer_, describe_);
  } else {
    watch_.reset();
  }
}

}  // namespace vellora
