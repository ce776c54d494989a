// The background process's widgets as real windows: the notification-area icon added,
// changed and removed with its menu, and the feature dialog that explains and flips a
// sign-in switch.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "store/settings.h"
#include "store/store_fixture.h"
#include "ui/background/background_host.h"
#include "ui/background/background_switch_dialogs.h"
#include "ui/gui_util.h"
#include "ui/modal_answer.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"

using namespace vellora;
using namespace vellora::test;

namespace {

std::vector<std::string> labels(wxMenu& menu) {
  std::vector<std::string> out;
  for (wxMenuItem* item : menu.GetMenuItems())
    out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  return out;
}

class BackgroundWidgetsTest : public vellora::testing::WorkingFolderTest {};

}  // namespace

TEST_F(BackgroundWidgetsTest, TheTrayIconIsAddedChangedAndRemovedWithItsMenu) {
  save_setting("project_launcher", false);
  save_setting("background_voice", false);
  ui::BackgroundWindows windows;
  windows.make_tray();
  ASSERT_TRUE(windows.has_tray());
  EXPECT_TRUE(windows.tray()->IsIconInstalled()) << "added";
  std::unique_ptr<wxMenu> menu(windows.tray()->CreatePopupMenu());
  EXPECT_EQ(labels(*menu), (std::vector<std::string>{"-", "E&xit Vellora in the background"}))
      << "with no window, only the separator and Exit";
  // Changed: the same icon with its tooltip set again.
  EXPECT_TRUE(
      windows.tray()->SetIcon(wxArtProvider::GetIcon(wxART_INFORMATION, wxART_OTHER, wxSize(16, 16)), TRAY_TOOLTIP));
  EXPECT_TRUE(windows.tray()->IsIconInstalled());
  pump();
  windows.remove_tray();
  EXPECT_FALSE(windows.has_tray()) << "removed";
  pump();
}

TEST_F(BackgroundWidgetsTest, TheFeatureDialogStatesTheSwitchExplainsItAndOffersTheFlip) {
  struct Seen {
    std::string title, heading, label, name, text, ok, cancel;
    bool ok_enabled = false;
    bool ok_default = false;
    wxSize size;
  };
  enum class Answer { close, flip, escape };
  const auto open = [](const std::function<bool()>& ask, Answer how) {
    Seen seen;
    ModalAnswer answer([&](wxDialog* shown) {
      auto* dialog = dynamic_cast<ui::BackgroundFeatureDialog*>(shown);
      if (!dialog) return shown->EndModal(wxID_CANCEL);
      seen.title = dialog->GetTitle().utf8_string();
      seen.heading = dialog->heading->GetLabel().utf8_string();
      seen.label = dialog->label->GetLabel().utf8_string();
      seen.name = dialog->text->GetName().utf8_string();
      seen.text = dialog->text->GetValue().utf8_string();
      seen.ok = dialog->FindWindow(wxID_OK)->GetLabel().utf8_string();
      seen.cancel = dialog->FindWindow(wxID_CANCEL)->GetLabel().utf8_string();
      seen.ok_enabled = dialog->FindWindow(wxID_OK)->IsEnabled();
      seen.ok_default = dialog->GetDefaultItem() == dialog->FindWindow(wxID_OK);
      seen.size = dialog->ToDIP(dialog->GetSize());
      if (how == Answer::escape) {
        press_key(dialog, WXK_ESCAPE);
      } else {
        press_button(dialog, how == Answer::flip ? wxID_OK : wxID_CANCEL);
      }
    });
    const bool flipped = ask();
    return std::make_pair(seen, flipped);
  };

  auto [off_no_root, flip1] = open([] { return ui::ask_launcher(nullptr, false, false); }, Answer::close);
  EXPECT_FALSE(flip1);
  EXPECT_EQ(off_no_root.title, "Project Launcher");
  EXPECT_EQ(off_no_root.heading, "The Project Launcher is unavailable until you set a projects folder.");
  EXPECT_EQ(off_no_root.label, "&About the project launcher:");
  EXPECT_EQ(off_no_root.name, "About the project launcher");
  EXPECT_EQ(off_no_root.text, voice::LAUNCHER_NO_ROOT);
  EXPECT_EQ(off_no_root.ok, "Turn &on Project Launcher");
  EXPECT_FALSE(off_no_root.ok_enabled) << "nothing to launch without a projects folder";
  EXPECT_EQ(off_no_root.cancel, "&Close");
  EXPECT_EQ(off_no_root.size, wxSize(520, 360));
  EXPECT_TRUE(off_no_root.ok_default);

  auto [on_root, flip2] = open([] { return ui::ask_launcher(nullptr, true, true); }, Answer::flip);
  EXPECT_TRUE(flip2);
#ifdef _WIN32
  EXPECT_EQ(on_root.heading, "The Project Launcher is on. It starts whenever you sign in to Windows.");
#else
  EXPECT_EQ(on_root.heading, "The Project Launcher is switched on, but this build does not start it when you sign in.");
#endif
  EXPECT_EQ(on_root.text, voice::LAUNCHER_ABOUT);
  EXPECT_EQ(on_root.ok, "Turn &off Project Launcher");
  EXPECT_TRUE(on_root.ok_enabled);
  EXPECT_FALSE(open([] { return ui::ask_launcher(nullptr, true, true); }, Answer::escape).second)
      << "Escape is Close, never the flip";

  for (const auto& [kind, phrase] :
       {std::pair<std::string, std::string>{"double_control", "Double tap Control to start talking, and "},
        {"combination", "Press Control+Alt+F9 to start talking, and "}}) {
    for (const auto& [key, value] : voice::as_settings(voice::make(kind, {"ctrl", "alt"}, "F9")))
      save_setting(key, value);
    auto [assistant, flip3] = open([] { return ui::ask_voice_assistant(nullptr, false); }, Answer::close);
    EXPECT_FALSE(flip3);
    EXPECT_EQ(assistant.heading, "The Voice Assistant is off.");
    EXPECT_EQ(assistant.label, "&About the voice assistant:");
    EXPECT_EQ(assistant.name, "About the voice assistant");
    EXPECT_EQ(assistant.size, wxSize(520, 360));
    EXPECT_EQ(assistant.ok, "Turn &on the Voice Assistant");
    EXPECT_NE(assistant.text.find(phrase), std::string::npos) << "the saved key is named: " << assistant.text;
  }
  // On: what that means in this build, and no more.
  auto [assistant_on, flip4] = open([] { return ui::ask_voice_assistant(nullptr, true); }, Answer::close);
  EXPECT_FALSE(flip4);
#ifdef _WIN32
  EXPECT_EQ(assistant_on.heading, "The Voice Assistant is on. It starts whenever you sign in to Windows.");
#else
  EXPECT_EQ(assistant_on.heading,
            "The Voice Assistant is switched on, but this build does not start it when you sign in, and it does not "
            "listen for the voice key.");
#endif
  EXPECT_EQ(assistant_on.ok, "Turn &off the Voice Assistant");
}
