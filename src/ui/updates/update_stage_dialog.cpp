#include "ui/updates/update_stage_dialog.h"

#include <wx/sizer.h>

#include "ui/dialog_parts.h"
#include "ui/lasting_copy.h"
#include "ui/wx_text.h"

namespace vellora::ui {
namespace {

std::vector<std::string> paragraphs_of(const std::string& message) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= message.size()) {
    const std::size_t gap = message.find("\n\n", start);
    const std::string part = message.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
    if (!part.empty()) parts.push_back(part);
    if (gap == std::string::npos) break;
    start = gap + 2;
  }
  return parts;
}

}  // namespace

StageDialog::StageDialog(wxWindow* parent, const std::string& title, const std::string& message,
                         const std::string& details, std::function<update_pause::Outcome()> work)
    : ThemedDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      text(details.empty() ? message : message + "\n\n" + details), copy(copy_to_clipboard), work_(std::move(work)) {
  const DialogColumn where = make_column(this);
  for (const std::string& part : paragraphs_of(message)) {
    auto* paragraph = add_label(where, part, wxLEFT | wxRIGHT | wxTOP);
    paragraph->Wrap(FromDIP(500));
    paragraphs.push_back(paragraph);
  }
  where.column->AddStretchSpacer(1);
  if (work_) {
    // Nothing ends the running stage but the work's own end.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() != WXK_ESCAPE || result) event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (!result && event.CanVeto()) {
        event.Veto();
        return;
      }
      event.Skip();
    });
  } else {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    copy_button = new wxButton(where.panel, ID_COPY_RESULT, "&Copy result");
    auto* ok = new wxButton(where.panel, wxID_OK, "&OK");
    row->AddStretchSpacer(1);
    row->Add(copy_button, 0, wxALL, 5);
    row->AddStretchSpacer(1);
    row->Add(ok, 0, wxALL, 5);
    where.column->Add(row, 0, wxEXPAND);
    ok->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy(); });
  }
  finish_layout(this, where, wxSize(560, 320));
}

StageDialog::~StageDialog() { alive_.reset(); }

int StageDialog::ShowModal() {
  if (work_) CallAfter([this] { start_work(); });
  return ThemedDialog::ShowModal();
}

void StageDialog::start_work() {
  try {
    run_work();
  } catch (const std::exception& e) {
    // No thread for the work: the dialog must not wait for ever.
    result = update_pause::Outcome{false, std::string("The update could not be run: ") + e.what(), ""};
    if (IsModal()) EndModal(wxID_OK);
  }
}

void StageDialog::run_work() {
  then_on_window<update_pause::Outcome>(
      alive_.weak(), "update-work", [work = work_] { return work(); },
      [this](const update_pause::Outcome& outcome) {
        result = outcome;
        if (IsModal()) EndModal(wxID_OK);
      },
      [this](const std::string& why) {
        result = update_pause::Outcome{false, "The update could not be run: " + why, ""};
        if (IsModal()) EndModal(wxID_OK);
      });
}

void StageDialog::on_copy() {
  // The confirmation is the focused button's own label, the one change a screen reader
  // reads again.
  copy_button->SetLabel(copy(text) ? "Copied. Copy &again" : "The clipboard could not be opened");
}

bool run_update(wxWindow* parent, std::function<update_pause::Outcome()> work, const std::string& running_text) {
  std::optional<update_pause::Outcome> outcome;
  {
    StageDialog running(parent, "Updating Claude Code", running_text, "", std::move(work));
    running.ShowModal();
    outcome = running.result;
  }
  if (!outcome) outcome = update_pause::Outcome{false, "The update did not report a result.", ""};
  StageDialog shown(parent, outcome->ok ? "Update complete" : "Update failed", outcome->message, outcome->details);
  shown.ShowModal();
  return outcome->ok;
}

}  // namespace vellora::ui
