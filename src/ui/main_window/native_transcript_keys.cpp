// The conversation view's keys: the window-wide hook, the jump letters, and the keys of
// the transcript and of the message box.
#include "ui/main_window/native_transcript.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <cctype>

#include "chat/transcript.h"
#include "store/focus_log.h"

namespace vellora::ui {

namespace {

// The key as the focus log writes it, never the character it types.
std::string key_name(const wxKeyEvent& event) {
  return focus_key_name(event.GetKeyCode(), static_cast<int>(event.GetUnicodeKey()), event.ControlDown(),
                        event.AltDown(), event.ShiftDown());
}

bool plain(const wxKeyEvent& e) { return !e.ControlDown() && !e.AltDown() && !e.ShiftDown(); }
bool is_enter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

// The letters table: the key, and the sentence when there is no stop further.
struct Letter {
  int key;
  const char* nothing_left;
};
constexpr Letter kLetters[] = {
    {'H', "No more messages"},         {'2', "No more replies from Claude"},
    {'3', "No more of your messages"}, {'4', "No more thinking, tool or system messages"},
    {'I', "No more list items"},       {'L', "No more lists"},
};
const Letter* letter_for(int code) {
  for (const auto& l : kLetters) {
    if (l.key == code) return &l;
  }
  return nullptr;
}

}  // namespace

void NativeTranscript::on_char_hook(wxKeyEvent& event) {
  if (!*alive_) {
    event.Skip();
    return;
  }
  wxWindow* focus = wxWindow::FindFocus();
  if (report_) {
    std::string active = control_name(focus);
    report("chat", {{"what", "key"},
                    {"active", active.empty() ? nlohmann::json(nullptr) : nlohmann::json(active)},
                    {"key", key_name(event)}});
  }
  int code = event.GetKeyCode();
  bool ctrl_only = event.ControlDown() && !event.AltDown() && !event.ShiftDown();
  if (ctrl_only && (code == 'E' || code == 'e')) {
    focus_input();
    return;
  }
  if (ctrl_only && (code == 'R' || code == 'r')) {
    focus_response();
    return;
  }
  if (code < 128 && !event.ControlDown() && !event.AltDown() &&
      (focus == chat_->control() || focus == send_ || focus == stop_)) {
    int upper = std::toupper(code);
    if (letter_for(upper)) {
      jump(upper, event.ShiftDown() ? -1 : 1);
      return;
    }
  }
  event.Skip();
}

void NativeTranscript::jump(int key, int direction) {
  const Letter* letter = letter_for(key);
  std::vector<chat::Stop> stops;
  switch (key) {
    case 'H': stops = model_.message_stops(std::nullopt); break;
    case '2': stops = model_.message_stops(2); break;
    case '3': stops = model_.message_stops(3); break;
    case '4': stops = model_.message_stops(4); break;
    case 'I': stops = model_.item_stops(false); break;
    case 'L': stops = model_.item_stops(true); break;
    default: return;
  }
  std::optional<chat::Stop> stop;
  if (!focus_in_chat()) {
    if (!stops.empty()) stop = direction > 0 ? stops.front() : stops.back();
  } else {
    long caret = chat_->selection().first;
    stop = direction > 0 ? chat::next_stop(stops, caret) : chat::previous_stop(stops, caret);
  }
  if (!stop) {
    speak(letter->nothing_left, MOST_RECENT, "navigation");
    return;
  }
  move_caret(stop->first, stop->second, std::nullopt);
}

void NativeTranscript::on_chat_key(wxKeyEvent& event) {
  // The toolkit's own keys act on what the control shows: a whole drawing still going in out
  // of view is finished first.
  if (chat_->held()) draw_rest();
  int code = event.GetKeyCode();
  if (is_enter(code) && plain(event)) {
    enter_at_caret();
    return;
  }
  bool ctrl_only = event.ControlDown() && !event.AltDown() && !event.ShiftDown();
  if (ctrl_only && (code == 'C' || code == 'c')) {
    auto [from, to] = chat_->selection();
    if (from == to) {
      copy_at_caret();
      return;
    }
  }
  event.Skip();
}

void NativeTranscript::enter_at_caret() {
  long caret = chat_->selection().first;
  if (auto link = model_.link_at(caret)) {
    open_link(link->item.url);
    return;
  }
  if (auto code = model_.code_at(caret)) {
    on_copy_code_(code->item.text, code->item.block);
    return;
  }
  speak("Nothing to open or copy here", MOST_RECENT, "navigation");
}

void NativeTranscript::copy_at_caret() {
  long caret = chat_->selection().first;
  if (auto code = model_.code_at(caret)) {
    on_copy_code_(code->item.text, code->item.block);
    return;
  }
  if (auto link = model_.link_at(caret)) {
    on_copy_code_(link->item.url, false);
    return;
  }
  speak("Nothing selected, and no code or link here", MOST_RECENT, "copy");
}

void NativeTranscript::on_message_key(wxKeyEvent& event) {
  if (is_enter(event.GetKeyCode()) && !event.ShiftDown()) {
    send_draft();
    return;
  }
  event.Skip();
}

}  // namespace vellora::ui
