#include "ui/updates/app_update_dialog.h"

#include "ui/gui_post.h"
#include "ui/wx_text.h"

namespace vellora::ui {

AppUpdateDialog::AppUpdateDialog(wxWindow* parent, const DecisionText& text,
                                 std::function<void(AppUpdateDialogView&)> install)
    : TextDialog(parent, text.title, text.heading, "&What changed:", text.body, "Release notes", wxSize(600, 460),
                 {{INSTALL, "&Install now"}, {SKIP, "&Skip this version"}, {LATER, "&Later"}}),
      install_(std::move(install)) {
  SetName(wx(text.title));
  // Later is the default button and the Escape action.
  buttons.back()->SetDefault();
  SetEscapeId(LATER);
  SetAffirmativeId(wxID_NONE);
  // The provider that speaks the stages, served from a one-pixel text outside the tab
  // order; it is closed before its window goes.
  sink_ = make_sink(panel);
  sizer->Add(sink_, 0);
  notifier_ = std::make_unique<Notifier>(sink_, text.title);
  sink_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetWindow() == sink_ && notifier_) notifier_->close();
    event.Skip();
  });
  // Install does not end the modal; the close box is ours.
  buttons.front()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_install(); });
  Bind(wxEVT_CLOSE_WINDOW, &AppUpdateDialog::on_close_box, this);
  // Focus lands in the release notes, where the reader starts reading: Windows puts it on
  // that first tab stop as the dialog activates, and it is made sure of here for toolkits
  // that would leave it elsewhere (focusing the box that has it raises no second event).
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    CallAfter([this, alive = alive_] {
      if (*alive && !bar && this->text->IsShown()) this->text->SetFocus();
    });
  });
  panel->Layout();
}

AppUpdateDialog::~AppUpdateDialog() {
  *alive_ = false;
  if (notifier_) notifier_->close();
}

AppUpdateDecision AppUpdateDialog::decision_of(int answer) {
  if (answer == INSTALL) return AppUpdateDecision::install;
  if (answer == SKIP) return AppUpdateDecision::skip;
  return AppUpdateDecision::later;
}

void AppUpdateDialog::on_install() {
  // The rest runs one turn later, outside the handler of the button it hides.
  if (install_pending_ || downloading_) return;
  install_pending_ = true;
  CallAfter([this, alive = alive_] {
    if (!*alive) return;
    install_pending_ = false;
    if (downloading_ || bar) return;
    downloading_ = true;
    show_progress_view();
    if (install_) install_(*this);
  });
}

void AppUpdateDialog::show_progress_view() {
  label->Hide();
  text->Hide();
  for (wxButton* b : buttons) b->Hide();
  bar = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
  bar->SetName("Update progress");
  sizer->Insert(sizer->GetItemCount() - 1, bar, 0, wxEXPAND | wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  view_button = new wxButton(panel, wxID_ANY, "Cancel");
  view_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_view_button(); });
  row->Add(view_button, 0, wxALL, 5);
  sizer->Insert(sizer->GetItemCount() - 1, row, 0, wxEXPAND);
  view_button->SetDefault();
  SetEscapeId(view_button->GetId());
  panel->Layout();
  view_button->SetFocus();
}

void AppUpdateDialog::on_view_button() {
  if (downloading_) {
    cancelled_->store(true);
    EndModal(LATER);
    return;
  }
  EndModal(INSTALL);  // Close, after a failure
}

void AppUpdateDialog::on_close_box(wxCloseEvent&) {
  if (downloading_) cancelled_->store(true);
  if (view_button && !view_button->IsShown()) {
    // Nothing left to press: the installer is about to start, and closing changes nothing.
    EndModal(LATER);
    return;
  }
  if (view_button) {
    on_view_button();
    return;
  }
  EndModal(LATER);
}

void AppUpdateDialog::say(const std::string& sentence) {
  if (notifier_ && !notifier_->closed()) notifier_->say(sentence, ALL, "update");
}

void AppUpdateDialog::progress(std::uint64_t received, std::uint64_t total) {
  if (!bar) return;
  if (total == 0) {
    bar->Pulse();
    return;
  }
  const std::uint64_t percent = received >= total ? 100 : received * 100 / total;
  bar->SetValue(static_cast<int>(percent));
}

void AppUpdateDialog::offer_close() {
  if (!view_button) return;
  downloading_ = false;
  view_button->SetLabel("Close");
  view_button->Show();
  panel->Layout();
  view_button->SetFocus();
}

void AppUpdateDialog::nothing_left_to_do() {
  if (!view_button) return;
  downloading_ = false;
  view_button->Hide();
  bar->Hide();
  panel->Layout();
  panel->SetFocus();
}

}  // namespace vellora::ui
