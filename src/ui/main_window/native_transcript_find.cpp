// The conversation view's find: the Find dialog, and the next and previous match.
#include "ui/main_window/native_transcript.h"

#include <wx/panel.h>
#include <wx/textctrl.h>

#include "chat/transcript.h"
#include "ui/dialogs/find_dialog.h"

namespace vellora::ui {

void NativeTranscript::find() {
  draw_rest();  // a match is shown where the model has it
  std::optional<chat::Position> found;
  bool searched = false;
  FindDialog dialog(wxGetTopLevelParent(widget), needle_, [&](const std::string& text) {
    needle_ = text;
    searched = true;
    auto matches = model_.matches(needle_);
    long caret = chat_->selection().first;
    auto match = chat::next_stop(matches, caret);
    if (!match && !matches.empty()) match = matches.front();
    if (match) {
      found = match->first;
      // Moved while focus is still in the dialog, so the returning focus lands on it.
      chat_->set_caret(*found);
    }
  });
  dialog.ShowModal();
  if (!searched || !*alive_) return;
  if (!found) {
    std::weak_ptr<bool> a = alive_;
    std::string said = "Not found: " + needle_;
    widget->CallAfter([this, a, said] {
      if (auto p = a.lock(); p && *p) speak(said, MOST_RECENT, "navigation");
    });
    return;
  }
  move_caret(*found, chat_->line_at(*found), true);
}

void NativeTranscript::find_again(int direction) {
  draw_rest();
  if (needle_.empty()) {
    find();
    return;
  }
  auto matches = model_.matches(needle_);
  long caret = chat_->selection().first;
  auto match = direction > 0 ? chat::next_stop(matches, caret) : chat::previous_stop(matches, caret);
  if (!match && !matches.empty()) match = direction > 0 ? matches.front() : matches.back();
  if (!match) {
    speak("Not found: " + needle_, MOST_RECENT, "navigation");
    return;
  }
  move_caret(match->first, chat_->line_at(match->first), std::nullopt);
}

}  // namespace vellora::ui
