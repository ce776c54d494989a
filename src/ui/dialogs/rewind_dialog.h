// The first step of undoing Claude's file changes: the user's messages, newest first, to
// choose how far back to put the files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/listbox.h>

#include "ui/dark_mode.h"

namespace vellora::ui {

// A rewind point: the prompt's uuid and its text.
using RewindChoice = std::pair<std::string, std::string>;

class RewindDialog : public ThemedDialog {
 public:
  // `points` newest first, as the conversation's checkpoints give them.
  RewindDialog(wxWindow* parent, std::vector<RewindChoice> points);

  // After OK, the point picked.
  std::optional<RewindChoice> chosen;

  wxListBox* list = nullptr;

 private:
  void choose();

  std::vector<RewindChoice> points_;
};

// Opens the dialog over `parent` and answers the point chosen, or nothing after Cancel.
std::optional<RewindChoice> choose_rewind_point(wxWindow* parent, const std::vector<RewindChoice>& points);

}  // namespace vellora::ui
