// The focus log: an opt-in diagnostic log, one per window, of where keyboard focus goes in
// that window and what it announces. Three sources share one JSON-lines file in the order
// things happen: "chat" (the conversation view's own report: focus moves, key names, lines
// raised for speech), "app" (focus moves the program asks of the view) and "winevent"
// (every accessibility event the system hands a screen reader for this window, and every
// foreground change anywhere). Off by default: the spoken lines include Claude's replies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/stream_log.h"

namespace vellora {

// The short name of a system accessibility event, or nothing for one without a name.
std::optional<std::string> win_event_name(std::uint32_t event);
// The name written for an event: its short name, else "0x" and its number in hexadecimal.
std::string win_event_label(std::uint32_t event);

// Describes the control that has the keyboard focus now, naming the list or group it is in;
// nothing when that cannot be said. Called on the log's describing thread.
using FocusDescriber = std::function<std::optional<std::string>()>;

// A key as the focus log names it: "ctrl+", "alt+" and "shift+" for the modifiers held,
// then the key code, except that a key that types something is named "char", so typed text
// never reaches the log. Typing keys are those whose character (`unicode_key`, 0 for none)
// is not a control character, the codes of the space bar, letters, digits and punctuation
// (32-126 and 128-255), and the number pad's digits and operators (324-339, 368, 386-392).
// They type with no modifier or Shift alone, and with Ctrl and Alt together, as AltGr sends
// them; with Ctrl or Alt alone a key is a shortcut and keeps its code.
std::string focus_key_name(int key_code, int unicode_key, bool ctrl, bool alt, bool shift);

class WinEventWatch;

class FocusLog {
 public:
  // With `enabled` nothing, the log starts as the environment variable VELLORA_FOCUS_LOG or
  // the `focus_log` setting says; `path` replaces the file's stamped path.
  explicit FocusLog(std::optional<bool> enabled = std::nullopt, std::optional<std::string> path = std::nullopt,
                    FocusDescriber describe = nullptr);
  ~FocusLog();
  FocusLog(const FocusLog&) = delete;
  FocusLog& operator=(const FocusLog&) = delete;

  bool enabled() const;
  std::optional<std::string> path() const;

  // Names the window to watch (a top-level window's native handle); starts the watcher
  // when the log is on.
  void attach(std::uintptr_t root);
  // Switches the log on (a fresh file) or off, starting or stopping the watcher to match.
  void set_enabled(bool on);
  // Writes one record from `source` with `fields` after the log's own; never fails.
  void event(const std::string& source, const nlohmann::ordered_json& fields);
  // The same for fields held in an nlohmann::json (keys in their sorted order).
  void event(const std::string& source, const nlohmann::json& fields);
  // Stops the watcher (events already queued are written first) and closes the file.
  void close();

 private:
  void keep_watcher_in_step();

  std::shared_ptr<StreamLog> writer_;
  FocusDescriber describe_;
  std::uintptr_t root_ = 0;
  std::unique_ptr<WinEventWatch> watch_;
};

}  // namespace vellora
