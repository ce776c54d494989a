// The update's two modal stages. The running stage says what is happening and offers no
// way out while the work runs on its worker; the result stage holds the outcome, with a
// copy button, until the user dismisses it. Screen readers read a dialog's text in full
// only as it opens, so the result comes in a dialog of its own, as plain static texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>

#include "ui/dark_mode.h"
#include "ui/gui_post.h"
#include "window_logic/updates/update_pause.h"

namespace vellora::ui {

inline constexpr int ID_COPY_RESULT = wxID_HIGHEST + 710;

class StageDialog : public ThemedDialog {
 public:
  // With `work`, the running stage: no buttons, Escape and the close box refused, ended by
  // the work's outcome. Without, the result stage: Copy result and OK (the default).
  StageDialog(wxWindow* parent, const std::string& title, const std::string& message, const std::string& details,
              std::function<update_pause::Outcome()> work = nullptr);
  ~StageDialog() override;

  // Starts the work as soon as the modal loop runs.
  int ShowModal() override;

  // What Copy result copies: the message and, when there are details, a blank line and them.
  std::string text;
  // The work's outcome, nothing until it ends.
  std::optional<update_pause::Outcome> result;
  // One static text a paragraph of the message, in order.
  std::vector<wxStaticText*> paragraphs;
  wxButton* copy_button = nullptr;
  // Puts text on the clipboard so that it stays there; false when the clipboard is held.
  std::function<bool(const std::string&)> copy;

 private:
  void on_copy();
  void start_work();
  void run_work();

  std::function<update_pause::Outcome()> work_;
  AliveToken alive_;
};

// Runs `work` behind the running stage (titled "Updating Claude Code", saying
// `running_text`), then shows its outcome in the result stage until the user closes it.
// Answers whether the work succeeded. GUI thread.
bool run_update(wxWindow* parent, std::function<update_pause::Outcome()> work, const std::string& running_text);

}  // namespace vellora::ui
