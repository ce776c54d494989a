// The dialog that carries one update of the program: the decision with the release notes
// as its body (Install now, Skip this version, Later), then, in the same dialog, the
// download's progress view (a bar and Cancel), every stage raised as a notification on the
// dialog's own provider. Install does not end the modal: the update drives the dialog
// from its call-back until the installer closes the process. GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <wx/gauge.h>

#include "ui/dialogs/text_dialog.h"
#include "ui/notifier.h"
#include "window_logic/updates/app_updates.h"

namespace vellora::ui {

class AppUpdateDialog : public TextDialog, public AppUpdateDialogView {
 public:
  static constexpr int INSTALL = wxID_OK;
  static constexpr int SKIP = wxID_NO;
  static constexpr int LATER = wxID_CANCEL;

  AppUpdateDialog(wxWindow* parent, const DecisionText& text, std::function<void(AppUpdateDialogView&)> install);
  ~AppUpdateDialog() override;

  void say(const std::string& sentence) override;
  void progress(std::uint64_t received, std::uint64_t total) override;
  void offer_close() override;
  void nothing_left_to_do() override;
  std::shared_ptr<std::atomic<bool>> cancel_flag() override { return cancelled_; }

  // The modal's answer as the update reads it.
  static AppUpdateDecision decision_of(int answer);

  bool downloading() const { return downloading_; }
  wxGauge* bar = nullptr;
  wxButton* view_button = nullptr;

 private:
  void on_install();
  void show_progress_view();
  void on_view_button();
  void on_close_box(wxCloseEvent& event);

  std::function<void(AppUpdateDialogView&)> install_;
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  bool downloading_ = false;
  bool install_pending_ = false;
  wxWindow* sink_ = nullptr;
  std::unique_ptr<Notifier> notifier_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::ui
