// The dialog that asks what to find in the conversation. The caller's search runs when Find
// is pressed, before the dialog closes, so the transcript's caret can move while focus is
// still here and the returning focus lands on the match.
#pragma once

#include <functional>
#include <string>

#include "ui/dark_mode.h"

class wxTextCtrl;

namespace vellora::ui {

class FindDialog : public ThemedDialog {
 public:
  // `last` fills the entry (selected once the dialog is up); `on_find(text)` is the search.
  FindDialog(wxWindow* parent, const std::string& last, std::function<void(const std::string&)> on_find);

  wxTextCtrl* entry() const { return entry_; }

 private:
  void on_find_button();

  wxTextCtrl* entry_ = nullptr;
  std::function<void(const std::string&)> on_find_;
};

}  // namespace vellora::ui
