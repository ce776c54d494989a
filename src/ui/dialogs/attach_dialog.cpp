#include "ui/dialogs/attach_dialog.h"

#include "ui/wx_text.h"

#include <filesystem>

#include <wx/filedlg.h>

#include "conversation/file_mentions.h"
#include "ui/dialog_parts.h"

namespace vellora::ui {
namespace {

std::string join(const std::string& folder, const std::string& relative) {
  const auto as_path = [](const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  };
  const auto joined = (as_path(folder) / as_path(relative)).make_preferred().u8string();
  return std::string(joined.begin(), joined.end());
}

}  // namespace

std::optional<std::vector<std::string>> pick_with_open_dialog(wxWindow* parent) {
  wxFileDialog picker(parent, "Insert a file", wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                      wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (picker.ShowModal() != wxID_OK) return std::nullopt;
  wxArrayString paths;
  picker.GetPaths(paths);
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(path.utf8_string());
  if (out.empty()) return std::nullopt;
  return out;
}

AttachDialog::AttachDialog(wxWindow* parent, std::string folder, Ask ask, FilePicker picker)
    : ThemedDialog(parent, wxID_ANY, "Insert a file", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      folder_(std::move(folder)), ask_(std::move(ask)), picker_(std::move(picker)), timer_(this) {
  const DialogColumn where = make_column(this);
  add_label(where, "&Search the project:", wxLEFT | wxRIGHT | wxTOP);
  search = new wxTextCtrl(where.panel, wxID_ANY);
  where.column->Add(search, 0, wxEXPAND | wxALL, 10);
  add_label(where, "&Matches:");
  list = add_list(where, "Matches", {});
  const auto buttons =
      add_buttons(where, {{wxID_OK, "&Insert"}, {wxID_ANY, "&Browse other folders..."}, {wxID_CANCEL, "Cancel"}});
  insert = buttons[0];
  browse = buttons[1];
  sink_ = make_sink(where.panel);
  where.column->Add(sink_, 0);
  finish_layout(this, where, wxSize(620, 460));
  notifier_ = std::make_unique<Notifier>(sink_, "Insert a file");

  // Nothing takes the focus: the search box is the first tab stop.
  search->Bind(wxEVT_TEXT,
               [this](wxCommandEvent&) { start_timer(file_search::SEARCH_DELAY_MS, [this] { ask_search(false); }); });
  search->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& key) {
    if (key.GetKeyCode() == WXK_DOWN && !key.HasAnyModifiers() && list->GetCount() > 0) {
      list->SetFocus();
      return;
    }
    key.Skip();
  });
  insert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
  list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    auto then = std::move(on_timer_);
    on_timer_ = nullptr;
    if (then) then();
  });
  sink_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetWindow() == sink_) teardown();
    event.Skip();
  });
  // The first search, quiet, once the dialog's loop turns: the list opens on Claude Code's
  // answer to the empty query.
  CallAfter([this] { ask_search(true); });
}

AttachDialog::~AttachDialog() {
  // The controls go first, while the timer and the notifier they reach still exist.
  DestroyChildren();
  teardown();
}

void AttachDialog::teardown() {
  timer_.Stop();
  on_timer_ = nullptr;
  if (notifier_) notifier_->close();
}

void AttachDialog::start_timer(int ms, std::function<void()> then) {
  stop_timer();
  on_timer_ = std::move(then);
  timer_.StartOnce(ms);
}

void AttachDialog::stop_timer() {
  timer_.Stop();
  on_timer_ = nullptr;
}

void AttachDialog::ask_search(bool quiet) {
  stop_timer();
  const std::string query = search->GetValue().utf8_string();
  state_.asked(query, quiet);
  if (ask_) ask_(query);
}

void AttachDialog::show(const std::string& query, const std::vector<std::string>& results, const std::string& error) {
  const file_search::Outcome outcome = state_.answer(query, results.size(), error);
  if (!outcome.show) return;
  results_ = results;
  wxArrayString rows;
  for (const auto& result : results_) rows.Add(wx(file_mentions::row(result)));
  list->Set(rows);
  if (!results_.empty()) list->SetSelection(0);
  if (outcome.retry) {
    const bool quiet = state_.quiet();
    start_timer(file_search::RETRY_EMPTY_MS, [this, quiet] { ask_search(quiet); });
  }
  if (outcome.say) say(*outcome.say);
}

void AttachDialog::say(const std::string& text) {
  if (notifier_ && IsActive()) notifier_->say(text, MOST_RECENT, "status");
}

void AttachDialog::choose() {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= results_.size()) {
    say("Nothing is selected.");
    return;
  }
  const std::string& result = results_[static_cast<std::size_t>(row)];
  if (file_mentions::is_folder(result)) {
    // Into the folder, as the typeahead does: its contents are asked for at once.
    stop_timer();
    search->ChangeValue(wx(file_mentions::native(result)));
    search->SetInsertionPointEnd();
    ask_search(false);
    return;
  }
  chosen = {join(folder_, result)};
  EndModal(wxID_OK);
}

void AttachDialog::on_browse() {
  if (!picker_) return;
  auto picked = picker_(this);
  if (!picked || picked->empty()) return;
  chosen = std::move(*picked);
  EndModal(wxID_OK);
}

}  // namespace vellora::ui
