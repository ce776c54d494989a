// The program's update dialog as a real modal window: the decision and its answers, then
// the progress view that Install turns it into, driven as the update drives it.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/gauge.h>

#include "ui/app.h"
#include "ui/frame_fixture.h"
#include "ui/gui_util.h"
#include "ui/modal_answer.h"
#include "ui/updates/app_update_dialog.h"
#include "ui/wx_text.h"

namespace vellora::test {
namespace {

const DecisionText kText{"Install Vellora 1.2.0?", "Vellora 1.2.0 is available.",
                         "You have 1.0.0. Vellora 1.2.0 came out 15 days ago.\n\nWhat changed:\nFaster start."};

std::vector<std::string> shown_buttons(wxWindow* window) {
  std::vector<std::string> labels;
  if (auto* b = dynamic_cast<wxButton*>(window); b && b->IsShown()) labels.push_back(ui::utf8(b->GetLabel()));
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsShown()) continue;
    for (auto& l : shown_buttons(child)) labels.push_back(l);
  }
  return labels;
}

class AppUpdateDialogTest : public ShownFrameTest {
 protected:
  // Opens the dialog modally; `act` runs inside its modal loop. Answers the decision.
  AppUpdateDecision run(const std::function<void(ui::AppUpdateDialog&)>& act) {
    ModalAnswer answer([&](wxDialog* d) { act(*dynamic_cast<ui::AppUpdateDialog*>(d)); });
    ui::AppUpdateDialog dialog(frame, kText, [this](AppUpdateDialogView& view) {
      ++installs;
      view_seen = &view;
    });
    const int result = dialog.ShowModal();
    cancelled = dialog.cancel_flag()->load();
    return ui::AppUpdateDialog::decision_of(result);
  }
  int installs = 0;
  AppUpdateDialogView* view_seen = nullptr;
  bool cancelled = false;
};

TEST_F(AppUpdateDialogTest, TheDecisionShowsTheNotesAndAnswersEachWay) {
  std::vector<std::string> buttons;
  std::string title, notes_name, notes;
  bool text_focused = false;
  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) {
              title = ui::utf8(d.GetTitle());
              notes_name = ui::utf8(d.text->GetName());
              notes = ui::utf8(d.text->GetValue());
              buttons = shown_buttons(&d);
              text_focused = pump_until([&] { return wxWindow::FindFocus() == d.text; }, 3);
              // Nothing before Install: the progress operations do nothing.
              d.offer_close();
              d.nothing_left_to_do();
              d.progress(5, 10);
              buttons.push_back(std::to_string(shown_buttons(&d).size()));
              press_escape(&d);
            }),
            AppUpdateDecision::later);
  EXPECT_EQ(title, kText.title);
  EXPECT_EQ(notes_name, "Release notes");
  EXPECT_EQ(notes, kText.body);
  EXPECT_TRUE(text_focused) << "focus lands in the release notes";
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Install now", "&Skip this version", "&Later", "3"}));
  EXPECT_EQ(installs, 0);
  EXPECT_FALSE(cancelled);

  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) { press_button(&d, wxID_NO); }), AppUpdateDecision::skip);
  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) { press_button(&d, wxID_CANCEL); }), AppUpdateDecision::later);
}

TEST_F(AppUpdateDialogTest, InstallTurnsItIntoTheProgressViewOnceAndEscapeCancels) {
  std::vector<std::string> buttons;
  std::vector<int> values;
  bool cancel_focused = false, still_modal = false;
  std::string bar_name;
  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) {
              press_button(&d, wxID_OK);
              press_button(&d, wxID_OK);  // twice in quick succession
              ASSERT_TRUE(pump_until([&] { return d.bar != nullptr; }));
              pump();
              still_modal = d.IsModal();
              buttons = shown_buttons(&d);
              bar_name = ui::utf8(d.bar->GetName());
              cancel_focused = pump_until([&] { return wxWindow::FindFocus() == d.view_button; }, 3);
              for (auto [received, total] : std::vector<std::pair<int, int>>{{99, 100}, {150, 100}, {1, 3}}) {
                d.progress(received, total);
                values.push_back(d.bar->GetValue());
              }
              const int before = d.bar->GetValue();
              d.progress(7, 0);  // no length: the bar pulses
              values.push_back(d.bar->GetValue() == before ? -1 : d.bar->GetValue());
              press_escape(&d);
            }),
            AppUpdateDecision::later);
  EXPECT_TRUE(still_modal) << "Install does not end the modal";
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(buttons, std::vector<std::string>{"Cancel"});
  EXPECT_EQ(bar_name, "Update progress");
  EXPECT_TRUE(cancel_focused);
  EXPECT_EQ(values[0], 99);
  EXPECT_EQ(values[1], 100);
  EXPECT_EQ(values[2], 33);
  EXPECT_TRUE(cancelled) << "Escape during the download cancels it";
}

TEST_F(AppUpdateDialogTest, AfterAFailureCloseEndsItAndAfterTheLastStageNothingIsLeft) {
  std::string label;
  bool close_focused = false;
  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) {
              press_button(&d, wxID_OK);
              ASSERT_TRUE(pump_until([&] { return d.bar != nullptr; }));
              d.progress(40, 100);
              d.offer_close();
              label = ui::utf8(d.view_button->GetLabel());
              close_focused = pump_until([&] { return wxWindow::FindFocus() == d.view_button; }, 3);
              EXPECT_EQ(d.bar->GetValue(), 40) << "the bar keeps its place";
              press_escape(&d);
            }),
            AppUpdateDecision::install);
  EXPECT_EQ(label, "Close");
  EXPECT_TRUE(close_focused);
  EXPECT_FALSE(cancelled);

  std::vector<std::string> left;
  bool panel_focused = false;
  EXPECT_EQ(run([&](ui::AppUpdateDialog& d) {
              press_button(&d, wxID_OK);
              ASSERT_TRUE(pump_until([&] { return d.bar != nullptr; }));
              d.nothing_left_to_do();
              pump();
              left = shown_buttons(&d);
              panel_focused = pump_until([&] { return wxWindow::FindFocus() == d.panel; }, 3);
              EXPECT_FALSE(d.bar->IsShown());
              press_key(&d, WXK_SPACE);
              pump();
              EXPECT_TRUE(d.IsModal()) << "Space reaches no control";
              d.Close();
            }),
            AppUpdateDecision::later);
  EXPECT_TRUE(left.empty());
  EXPECT_TRUE(panel_focused);
  EXPECT_FALSE(cancelled) << "closing with nothing left does not cancel: the installer still starts";
}

// The session's end, as Restart Manager brings it when the installer closes the program: a
// window that would refuse an ordinary close neither vetoes the query nor survives the end.
TEST(SessionEnd, NeverVetoedAndEveryWindowCloses) {
  ui::follow_session_end(*wxTheApp);
  std::vector<bool> could_veto;
  auto* stubborn = new wxFrame(nullptr, wxID_ANY, "Vellora");
  stubborn->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
    could_veto.push_back(event.CanVeto());
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    stubborn->Destroy();
  });
  stubborn->Show();
  pump();

  wxCloseEvent query(wxEVT_QUERY_END_SESSION);
  query.SetCanVeto(true);
  wxTheApp->ProcessEvent(query);
  EXPECT_FALSE(query.GetVeto());
  EXPECT_TRUE(could_veto.empty()) << "the query asks no window anything";

  wxCloseEvent end(wxEVT_END_SESSION);
  end.SetCanVeto(false);
  wxTheApp->ProcessEvent(end);
  pump();
  EXPECT_EQ(could_veto, std::vector<bool>{false});
  EXPECT_TRUE(pump_until([&] {
    return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), stubborn) == wxTopLevelWindows.end();
  }));
}

}  // namespace
}  // namespace vellora::test
