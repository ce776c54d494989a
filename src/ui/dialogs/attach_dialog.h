// Insert a file: searches the project with Claude Code's own "@" typeahead as the user
// types, steps into a folder of the results, or takes files from any folder through the
// Open dialog. The window hands the engine's answers to `show`; after OK `chosen` holds
// the absolute paths to mention in the message.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "ui/dark_mode.h"
#include "ui/notifier.h"
#include "window_logic/dialogs/attach_dialog.h"

namespace vellora::ui {

// Files picked from any folder, or nothing when the picker was cancelled.
using FilePicker = std::function<std::optional<std::vector<std::string>>(wxWindow* parent)>;

// The Windows Open dialog titled "Insert a file": several files, only existing ones.
std::optional<std::vector<std::string>> pick_with_open_dialog(wxWindow* parent);

class AttachDialog : public ThemedDialog {
 public:
  // Asks a search for a query; the answer comes back through `show`.
  using Ask = std::function<void(const std::string& query)>;

  // `folder` is the conversation's folder; `ask` the search (the window's answers "Claude
  // is not running." at once when there is no engine).
  AttachDialog(wxWindow* parent, std::string folder, Ask ask, FilePicker picker = pick_with_open_dialog);
  ~AttachDialog() override;

  // The answer for `query`: paths relative to the folder with forward slashes (a folder
  // ending in one), and an error sentence or "". GUI thread.
  void show(const std::string& query, const std::vector<std::string>& results, const std::string& error);

  // After OK, one or more absolute paths.
  std::vector<std::string> chosen;

  wxTextCtrl* search = nullptr;
  wxListBox* list = nullptr;
  wxButton* insert = nullptr;
  wxButton* browse = nullptr;

 private:
  void ask_search(bool quiet);
  void start_timer(int ms, std::function<void()> then);
  void stop_timer();
  void choose();
  void on_browse();
  void say(const std::string& text);
  void teardown();

  std::string folder_;
  Ask ask_;
  FilePicker picker_;
  std::vector<std::string> results_;
  file_search::Search state_;
  wxTimer timer_;
  std::function<void()> on_timer_;
  wxWindow* sink_ = nullptr;
  std::unique_ptr<Notifier> notifier_;
};

}  // namespace vellora::ui
