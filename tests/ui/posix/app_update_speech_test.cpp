// What the program's update dialog hands the screen reader, read from the Linux stand-in's
// record of notifications: each stage on the dialog's own provider, queued, as "update".
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "ui/gui_util.h"
#include "ui/modal_answer.h"
#include "ui/posix/notice_record.h"
#include "ui/updates/app_update_dialog.h"

namespace vellora::test {
namespace {

TEST(AppUpdateSpeech, StagesAreRaisedOnTheDialogsOwnProvider) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Vellora");
  frame->Show();
  std::vector<ui::Notice> notices;
  {
    ModalAnswer answer([&](wxDialog* d) {
      auto& dialog = *dynamic_cast<ui::AppUpdateDialog*>(d);
      press_button(&dialog, wxID_OK);
      ASSERT_TRUE(pump_until([&] { return dialog.bar != nullptr; }));
      dialog.Raise();
      pump_until([&] { return dialog.IsActive(); }, 3);
      ui::clear_recorded_notices();
      dialog.say("Downloading the update. This can take a minute.");
      dialog.say("Checking the download.");
      notices = ui::recorded_notices();
      press_escape(&dialog);
    });
    ui::AppUpdateDialog dialog(frame, {"Install Vellora 1.2.0?", "h", "b"}, [](AppUpdateDialogView&) {});
    dialog.ShowModal();
  }
  frame->Destroy();
  pump();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].text, "Downloading the update. This can take a minute.");
  EXPECT_EQ(notices[1].text, "Checking the download.");
  for (const auto& n : notices) {
    EXPECT_EQ(n.element, "Install Vellora 1.2.0?");
    EXPECT_EQ(n.processing, ui::ALL);
    EXPECT_EQ(n.activity, "update");
  }
}

}  // namespace
}  // namespace vellora::test
