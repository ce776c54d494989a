// A drive's two small windows: the pause dialog, modeless and of its own in Alt+Tab, which a
// paused drive brings to the front with the facts in a read-only box and three answers; and
// the take-over dialog, a true modal over the conversation window, where the user types what
// Claude should do instead. Both follow the program's theme.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "drive/run.h"
#include "ui/dark_mode.h"
#include "ui/gui_post.h"
#include "window_logic/dialogs/drive_dialogs.h"

namespace vellora::ui {

class PauseDialog : public ThemedDialog {
 public:
  PauseDialog(const std::string& text, std::function<void(const std::string&)> choose);

  // Replaces the text without a change event, the caret at the start.
  void set_text(const std::string& text);
  // Takes the dialog down without passing on an answer.
  void withdraw();
  void answer(const std::string& answer);

  wxTextCtrl* facts = nullptr;
  wxButton* continue_button = nullptr;
  wxButton* take_over_button = nullptr;
  wxButton* stop_button = nullptr;

 private:
  drive_dialogs::PauseAnswer answer_;
};

// The adapter a run holds: at most one pause dialog on screen. Callable from any thread;
// every operation is posted to the GUI thread.
class PauseWindow : public selfdrive::PauseWindow {
 public:
  PauseWindow();
  ~PauseWindow() override;
  void open(const std::string& text, std::function<void(const std::string&)> choose) override;
  void update(const std::string& text) override;
  void close() override;

  // The dialog on screen, or nothing. GUI thread.
  PauseDialog* dialog() const { return dialog_; }

 private:
  void take_down();

  PauseDialog* dialog_ = nullptr;
  AliveToken alive_;
};

class TakeOverDialog : public ThemedDialog {
 public:
  TakeOverDialog(wxWindow* parent, const std::string& prompt);

  wxStaticText* label = nullptr;
  wxTextCtrl* box = nullptr;
  // The instruction sent, trimmed; empty until the user sends.
  std::string correction;

 private:
  void send();
};

// Shows the take-over dialog over `parent` and answers what was typed, or "" when the
// user cancelled or sent nothing. Blocks its caller, which is never the GUI thread.
std::string ask_take_over(wxWindow* parent, const std::string& prompt);

}  // namespace vellora::ui
