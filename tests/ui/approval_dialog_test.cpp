// The text and approval dialogs as real modal windows, answered from inside their loop.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include <wx/uiaction.h>

#include "ui/dialogs/approval_dialog.h"
#include "ui/dialogs/text_dialog.h"
#include "ui/gui_util.h"
#include "ui/modal_answer.h"

using namespace vellora;
using namespace vellora::ui;
using vellora::test::click;
using vellora::test::ModalAnswer;
using vellora::test::press_escape;

namespace {

int show(TextDialog& dialog, const std::function<void(TextDialog&)>& act) {
  ModalAnswer answer([&](wxDialog*) { act(dialog); });
  return dialog.ShowModal();
}

}  // namespace

TEST(TextDialog, ButtonsEscapeAndTheDefault) {
  struct Case {
    const char* name;
    std::vector<ButtonSpec> buttons;
    bool escape;  // press Escape, else click the first button
    int expected;
    int default_id;
  };
  const std::vector<Case> cases = {
      {"close with Close", close_only(), false, wxID_OK, wxID_OK},
      {"close with Escape", close_only(), true, wxID_OK, wxID_OK},
      {"approve", {{wxID_OK, "&Approve"}, {wxID_CANCEL, "&Deny"}}, false, wxID_OK, wxID_OK},
      {"escape refuses", {{wxID_OK, "&Approve"}, {wxID_CANCEL, "&Deny"}}, true, wxID_CANCEL, wxID_OK},
      {"cancel first", {{wxID_CANCEL, "&Cancel"}, {wxID_OK, "&Apply"}}, true, wxID_CANCEL, wxID_CANCEL},
      {"own identifier", {{wxID_YES, "&Yes"}, {wxID_CANCEL, "&No"}}, false, wxID_YES, wxID_YES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDialog dialog(nullptr, "Title", "Heading", "&Text:", "first line\nsecond line", "Body", wxSize(400, 300),
                      c.buttons);
    ASSERT_FALSE(dialog.buttons.empty());
    EXPECT_EQ(dialog.GetDefaultItem(), static_cast<wxWindow*>(dialog.buttons.front()));
    EXPECT_EQ(dialog.buttons.front()->GetId(), c.default_id);
    const int result = show(dialog, [&](TextDialog& d) {
      EXPECT_EQ(d.text->GetInsertionPoint(), 0);
      if (c.escape) {
        press_escape(&d);
      } else {
        click(d.buttons.front());
      }
    });
    EXPECT_EQ(result, c.expected);
  }
}

TEST(TextDialog, UnwrappedLinesStayWholeAndTheBoxFollowsTheSize) {
  const std::string long_line(300, 'x');
  TextDialog dialog(nullptr, "T", "H", "&L:", long_line, "Body", wxSize(400, 300), close_only(), false);
  dialog.Show();
  vellora::test::pump();
  EXPECT_EQ(dialog.text->GetNumberOfLines(), 1);
  EXPECT_EQ(dialog.text->GetName(), "Body");
  const wxSize before = dialog.text->GetSize();
  dialog.SetSize(dialog.FromDIP(wxSize(600, 500)));
  dialog.Layout();
  dialog.panel->Layout();
  vellora::test::pump();
  EXPECT_GT(dialog.text->GetSize().GetWidth(), before.GetWidth());
  EXPECT_GT(dialog.text->GetSize().GetHeight(), before.GetHeight());
  // The buttons stay at the bottom right.
  const wxRect button = dialog.buttons.front()->GetRect();
  EXPECT_GT(button.GetBottom(), dialog.text->GetRect().GetBottom());
  EXPECT_GT(button.GetLeft(), dialog.panel->GetClientSize().GetWidth() / 2);
  dialog.Hide();
}

TEST(ApprovalDialog, ShowsTheWholeRequestAndOnlyApproveAllows) {
  const auto input = nlohmann::ordered_json::parse(R"({"command":"rm -rf build\nmake","description":"Rebuild"})");
  for (bool approve : {true, false}) {
    ApprovalDialog dialog(nullptr, "Bash", input);
    EXPECT_EQ(dialog.GetTitle(), "Approval required");
    EXPECT_EQ(dialog.heading->GetLabel(), "Claude wants to use the Bash tool.");
    EXPECT_EQ(dialog.label->GetLabel(), "De&tails:");
    EXPECT_EQ(dialog.text->GetName(), "Details of what Claude wants to do");
    // No two access keys of the dialog share a letter: Alt+D reaches Deny alone.
    std::set<char> letters;
    for (const wxString& label :
         {dialog.label->GetLabel(), dialog.buttons[0]->GetLabel(), dialog.buttons[1]->GetLabel()}) {
      const int amp = label.Find('&');
      ASSERT_NE(amp, wxNOT_FOUND) << label;
      EXPECT_TRUE(letters.insert(static_cast<char>(std::tolower(label[amp + 1].GetValue()))).second) << label;
    }
    const std::string shown = dialog.text->GetValue().ToStdString(wxConvUTF8);
    EXPECT_EQ(shown, describe_approval("Bash", input).text());
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Run command: rm -rf build (2 lines, all shown below)");
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.buttons[0]->GetLabel(), "&Approve");
    EXPECT_EQ(dialog.buttons[1]->GetLabel(), "&Deny");
    const int result = show(dialog, [&](TextDialog& d) {
      if (approve) {
        click(d.buttons[0]);
      } else {
        press_escape(&d);
      }
    });
    EXPECT_EQ(result, approve ? wxID_OK : wxID_CANCEL);
  }
  ApprovalDialog plan(nullptr, "ExitPlanMode", nlohmann::ordered_json::object(), "The plan.");
  EXPECT_EQ(plan.GetTitle(), "Plan ready for approval");
  EXPECT_EQ(plan.buttons[1]->GetLabel(), "&Keep planning");
}
