// The window's menu keys pressed as the keyboard presses them, on a real window under Xvfb,
// with focus where a user has it: each reaches its command, and no control takes it first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "ui/chat_text.h"
#include "ui/command_ids.h"
#include "ui/gui_util.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "window_logic/main_window/menu_bar.h"

namespace vellora::test {
namespace {

// Takes every menu command the frame is sent, in place of its handlers, and notes its id.
class CommandRecorder : public wxEvtHandler {
 public:
  std::vector<int> ids;
  bool ProcessEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU) {
      ids.push_back(event.GetId());
      return true;
    }
    return wxEvtHandler::ProcessEvent(event);
  }
};

struct MenuKey {
  std::string name;  // as a menu label writes it
  int code;
  int modifiers;
  int id;
};

int modifiers_of(int flags) {
  int modifiers = wxMOD_NONE;
  if (flags & wxACCEL_CTRL) modifiers |= wxMOD_CONTROL;
  if (flags & wxACCEL_ALT) modifiers |= wxMOD_ALT;
  if (flags & wxACCEL_SHIFT) modifiers |= wxMOD_SHIFT;
  return modifiers;
}

void collect(wxMenu* menu, std::vector<MenuKey>& keys) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (wxMenu* sub = item->GetSubMenu()) {
      collect(sub, keys);
      continue;
    }
    std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
    if (!accel) continue;
    keys.push_back(
        {accel->ToString().utf8_string(), accel->GetKeyCode(), modifiers_of(accel->GetFlags()), item->GetId()});
  }
}

}  // namespace

TEST_F(MainFrameTest, EveryMenuKeyReachesItsCommandFromTheMessageBoxAndTheTranscript) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  std::vector<MenuKey> keys;
  wxMenuBar* bar = frame->GetMenuBar();
  for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) collect(bar->GetMenu(m), keys);
  for (const auto& toggle : toggle_keys()) {
    wxAcceleratorEntry entry;
    ASSERT_TRUE(entry.FromString(toggle.key)) << toggle.key;
    keys.push_back({toggle.key, entry.GetKeyCode(), modifiers_of(entry.GetFlags()), ui::command_id(toggle.command)});
  }
  // The keys GTK's text widgets bind for themselves are among them.
  for (const char* taken : {"Ctrl+.", "Ctrl+Shift+U", "Ctrl+Shift+A", "Ctrl+,"}) {
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const MenuKey& k) { return k.name == taken; })) << taken;
  }

  auto* recorder = new CommandRecorder;
  frame->PushEventHandler(recorder);
  wxTextCtrl* box = frame->transcript().message_box();
  wxTextCtrl* chat = frame->transcript().chat().control();
  box->ChangeValue("kept");
  wxUIActionSimulator keyboard;
  for (wxTextCtrl* where : {box, chat}) {
    const std::string place = where == box ? "the message box" : "the transcript";
    for (const auto& key : keys) {
      where->SetFocus();
      pump();
      ASSERT_EQ(wxWindow::FindFocus(), where) << key.name << " in " << place << ": focus was taken away";
      recorder->ids.clear();
      keyboard.Char(key.code, key.modifiers);
      EXPECT_TRUE(pump_until([&] { return !recorder->ids.empty(); }, 5)) << key.name << " in " << place;
      pump();
      EXPECT_EQ(recorder->ids, std::vector<int>{key.id}) << key.name << " in " << place;
      EXPECT_EQ(box->GetValue(), "kept") << key.name << " in " << place << " typed into the message box";
    }
  }
  frame->PopEventHandler(true);
}

}  // namespace vellora::test
