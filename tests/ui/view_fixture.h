// A test frame hosting the conversation view, shown and active, with a fresh working folder;
// what the view says is read from the notification recorder, what it opens from the shell's.
#pragma once

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_util.h"
#include "platform/posix/shell_record.h"
#include "store/store_fixture.h"
#include "ui/main_window/native_transcript.h"
#include "ui/posix/notice_record.h"

namespace vellora::test {

class ViewTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    ui::clear_recorded_notices();
    platform::clear_opened_addresses();
    frame = new wxFrame(nullptr, wxID_ANY, "Vellora", wxDefaultPosition, wxSize(800, 600));
    view = std::make_unique<ui::NativeTranscript>(
        frame, [this](const std::string& t) { sent.push_back(t); }, [this] { ++stops; }, "light",
        [this](const std::string& t, bool block) {
          copied.push_back({t, block});
        },
        [this](const std::vector<ui::CodeEntry>& items, bool here) {
          code_lists.push_back(items);
          code_here.push_back(here);
        });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view->widget, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    activate();
  }
  void TearDown() override {
    view.reset();
    frame->Destroy();
    pump();
    WorkingFolderTest::TearDown();
  }

  void activate() {
    frame->Raise();
    ASSERT_TRUE(pump_until([&] { return frame->IsActive(); })) << "the test frame never became active";
    pump();
  }

  // The sentences said since the last call, as "activity|text".
  std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const auto& n : ui::recorded_notices()) out.push_back(n.activity + "|" + n.text);
    ui::clear_recorded_notices();
    return out;
  }

  // A key pressed with focus on `target`, through the window-wide hook first.
  void key(wxWindow* target, int code, int modifiers = wxMOD_NONE) {
    wxKeyEvent hook(wxEVT_CHAR_HOOK);
    hook.m_keyCode = code;
    hook.SetEventObject(target);
    hook.m_controlDown = modifiers & wxMOD_CONTROL;
    hook.m_shiftDown = modifiers & wxMOD_SHIFT;
    hook.m_altDown = modifiers & wxMOD_ALT;
    hook.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    bool handled = target->GetEventHandler()->ProcessEvent(hook);
    if (handled && !hook.GetSkipped()) return;
    wxKeyEvent down(hook);
    down.SetEventType(wxEVT_KEY_DOWN);
    target->GetEventHandler()->ProcessEvent(down);
    pump();
  }

  void focus(wxWindow* w) {
    w->SetFocus();
    pump_until([&] { return wxWindow::FindFocus() == w; });
    pump();
  }

  long caret() { return view->chat().selection().first; }
  wxWindow* chat_control() { return view->chat().control(); }

  wxFrame* frame = nullptr;
  std::unique_ptr<ui::NativeTranscript> view;
  std::vector<std::string> sent;
  int stops = 0;
  std::vector<std::pair<std::string, bool>> copied;
  std::vector<std::vector<ui::CodeEntry>> code_lists;
  std::vector<bool> code_here;
};

}  // namespace vellora::test
