#include <gtest/gtest.h>

#include "gui_util.h"
#include "modal_answer.h"
#include "ui/dialogs/account_info_dialog.h"

using namespace vellora::ui;
using vellora::test::ModalAnswer;

TEST(AccountInfoDialog, SummaryFirstInAnUnwrappedNamedBoxWithOnlyClose) {
  nlohmann::json record = {{"loggedIn", true},       {"email", "ann@example.com"}, {"subscriptionType", "max"},
                           {"orgName", "Ann's Org"}, {"authMethod", "claude.ai"},  {"apiProvider", "firstParty"}};
  wxString shown, name, heading, label, title;
  long style = 0;
  std::vector<wxString> captions;
  ModalAnswer answer([&](wxDialog* d) {
    auto* dialog = static_cast<AccountInfoDialog*>(d);
    title = dialog->GetTitle();
    heading = dialog->heading->GetLabel();
    label = dialog->label->GetLabel();
    shown = dialog->text->GetValue();
    name = dialog->text->GetName();
    style = dialog->text->GetWindowStyleFlag();
    for (wxButton* b : dialog->buttons) captions.push_back(b->GetLabel());
    vellora::test::press_button(dialog, wxID_OK);
  });
  AccountInfoDialog dialog(nullptr, record);
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(title, "Account info");
  EXPECT_EQ(heading, "Claude account");
  EXPECT_EQ(label, "&Details:");
  EXPECT_EQ(name, "Account info details");
  EXPECT_EQ(shown.ToStdString(wxConvUTF8),
            "Signed in as ann@example.com. Max plan, Ann's Org.\n\nEmail: ann@example.com\nPlan: Max\n"
            "Organisation: Ann's Org\nAuth method: claude.ai (subscription)\nAPI provider: First party (Anthropic)");
  EXPECT_TRUE(style & wxTE_DONTWRAP) << "each detail line stays one line";
  EXPECT_EQ(captions, std::vector<wxString>{"&Close"});
}
