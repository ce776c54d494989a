// The update's stage dialogs as real modal windows: the running stage that nothing but
// the work's end can close, and the result stage with its paragraphs, Copy result on the
// real clipboard, and OK.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <wx/button.h>
#include <wx/frame.h>

#include "ui/clipboard_run.h"
#include "ui/frame_fixture.h"
#include "ui/gui_util.h"
#include "ui/lasting_copy.h"
#include "ui/modal_answer.h"
#include "ui/updates/update_stage_dialog.h"
#include "ui/wx_text.h"

namespace vellora::test {
namespace {

std::vector<std::string> texts_of(const ui::StageDialog* dialog) {
  std::vector<std::string> texts;
  for (const auto* paragraph : dialog->paragraphs) texts.push_back(ui::utf8(paragraph->GetLabel()));
  return texts;
}

int buttons_in(wxWindow* window) {
  int count = dynamic_cast<wxButton*>(window) ? 1 : 0;
  for (wxWindow* child : window->GetChildren()) count += buttons_in(child);
  return count;
}

using StageDialogTest = ShownFrameTest;

TEST_F(StageDialogTest, TheRunningStageCannotBeLeftAndTheResultIsCopiedAndDismissed) {
  std::atomic<bool> release{false};
  std::atomic<bool> work_started{false};
  struct Seen {
    std::string title;
    std::vector<std::string> paragraphs;
    int buttons = 0;
    bool modal_after_escape_and_close = false;
    std::vector<std::string> labels;
    std::string copied, copied_again;
  } running, result;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* stage = dynamic_cast<ui::StageDialog*>(dialog);
    ASSERT_NE(stage, nullptr);
    if (stage->GetTitle() == "Updating Claude Code") {
      running.title = ui::utf8(stage->GetTitle());
      running.paragraphs = texts_of(stage);
      running.buttons = buttons_in(stage);
      ASSERT_TRUE(pump_until([&] { return work_started.load(); }));
      press_escape(stage);
      stage->Close();
      pump();
      running.modal_after_escape_and_close = stage->IsModal();
      release = true;
      return;
    }
    result.title = ui::utf8(stage->GetTitle());
    result.paragraphs = texts_of(stage);
    result.buttons = buttons_in(stage);
    click(stage->copy_button);
    result.labels.push_back(ui::utf8(stage->copy_button->GetLabel()));
    result.copied = read_clipboard_here();
    ASSERT_TRUE(ui::copy_to_clipboard("something else"));
    click(stage->copy_button);
    result.labels.push_back(ui::utf8(stage->copy_button->GetLabel()));
    result.copied_again = read_clipboard_here();
    press_button(stage, wxID_OK);
  });
  const bool ok = ui::run_update(
      frame,
      [&] {
        work_started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return update_pause::Outcome{true, "Claude Code updated.\n\nFrom 2.1.0.\n\nTo 2.1.3.", "Details:\nlog"};
      },
      "Installing the Claude update now.\n\nThe conversation is paused.");
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer.shown, 2);
  EXPECT_EQ(running.paragraphs,
            (std::vector<std::string>{"Installing the Claude update now.", "The conversation is paused."}));
  EXPECT_EQ(running.buttons, 0);
  EXPECT_TRUE(running.modal_after_escape_and_close) << "Escape or the close box ended the running stage";
  EXPECT_EQ(result.title, "Update complete");
  EXPECT_EQ(result.paragraphs, (std::vector<std::string>{"Claude Code updated.", "From 2.1.0.", "To 2.1.3."}));
  EXPECT_EQ(result.buttons, 2);
  EXPECT_EQ(result.labels, (std::vector<std::string>{"Copied. Copy &again", "Copied. Copy &again"}));
  const std::string whole = "Claude Code updated.\n\nFrom 2.1.0.\n\nTo 2.1.3.\n\nDetails:\nlog";
  EXPECT_EQ(result.copied, whole);
  EXPECT_EQ(result.copied_again, whole);
}

TEST_F(StageDialogTest, WorkThatRaisesIsReportedAsAFailedUpdate) {
  std::string title, copied;
  std::vector<std::string> paragraphs;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* stage = dynamic_cast<ui::StageDialog*>(dialog);
    if (stage->GetTitle() == "Updating Claude Code") return;  // it ends by itself
    title = ui::utf8(stage->GetTitle());
    paragraphs = texts_of(stage);
    click(stage->copy_button);
    copied = read_clipboard_here();
    press_escape(stage);  // Escape closes the result
  });
  const bool ok = ui::run_update(
      frame, []() -> update_pause::Outcome { throw std::runtime_error("npm went away"); }, "Checking.");
  EXPECT_FALSE(ok);
  EXPECT_EQ(title, "Update failed");
  EXPECT_EQ(paragraphs, std::vector<std::string>{"The update could not be run: npm went away"});
  EXPECT_EQ(copied, "The update could not be run: npm went away") << "no details: the message alone";
}

TEST_F(StageDialogTest, AHeldClipboardIsSaidOnTheButton) {
  ui::StageDialog stage(frame, "Update failed", "It failed.", "Details:\nx");
  stage.copy = [](const std::string&) { return false; };
  click(stage.copy_button);
  EXPECT_EQ(ui::utf8(stage.copy_button->GetLabel()), "The clipboard could not be opened");
  EXPECT_EQ(stage.text, "It failed.\n\nDetails:\nx");
  EXPECT_EQ(stage.GetSize(), stage.FromDIP(wxSize(560, 320)));
  EXPECT_EQ(stage.GetEscapeId(), wxID_OK);
}

}  // namespace
}  // namespace vellora::test
