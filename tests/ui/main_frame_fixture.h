// The main window's test fixture: a real window under Xvfb on fake_claude (a real child
// process) or on the real Claude Code, prompts typed into its message box, and what the
// screen reader was told.
#pragma once

#include <gtest/gtest.h>

#include <ctime>

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "engine/engine.h"
#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "platform/workers.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "support/messages_api.h"
#include "ui/chat_text.h"
#include "ui/gui_util.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "ui/posix/notice_record.h"
#include "ui/real_frame_test.h"

namespace vellora::test {

inline const char* const ECHO_UUID = "11111111-2222-3333-4444-555555555555";

inline json result(const std::string& reason = "completed") {
  return {{"send",
           {{"type", "result"},
            {"subtype", "success"},
            {"is_error", false},
            {"num_turns", 1},
            {"terminal_reason", reason},
            {"api_error_status", nullptr}}}};
}

// A turn that answers "Working on it." and waits to be stopped: the interrupt is answered
// and the turn ends as aborted.
inline std::vector<json> turn_stopped_midway() {
  return {{{"expect", "user"}, {"echo", ECHO_UUID}},
          assistant("Working on it."),
          {{"expect", "control_request"}, {"subtype", "interrupt"}},
          {{"reply", json::object()}},
          result("aborted_streaming")};
}

inline json ask_tool(const std::string& tool, const json& input) {
  return {{"subtype", "can_use_tool"}, {"tool_name", tool}, {"input", input}, {"tool_use_id", "t1"}};
}

class MainFrameTest : public RealFrameTest {
 protected:
  void SetUp() override {
    RealFrameTest::SetUp();
    ui::clear_recorded_notices();
  }

  void open(const std::vector<json>& steps, std::optional<std::string> cli = std::nullopt,
            const std::string& role = ui::ROLE_PROJECT) {
    write_scenario(folder.path(), steps);
    ui::MainFrameOptions options;
    options.cwd = folder.str();
    options.role = role;
    options.cli_path = cli ? *cli : fake_claude_path();
    options.make_probes = make_probes;
    options.make_update_tools = make_update_tools;
    options.make_app_update_tools = make_app_update_tools;
    options.owner = owner;
    options.speaker = speaker;
    options.voice_parts = voice_parts;
    frame = new ui::MainFrame(options);
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(pump_until([&] { return frame->IsActive(); })) << "the window never became active";
  }

  void type(const std::string& text) {
    wxTextCtrl* box = frame->transcript().message_box();
    box->SetFocus();
    box->SetValue(wxString::FromUTF8(text));
    wxKeyEvent hook(wxEVT_CHAR_HOOK);
    hook.m_keyCode = WXK_RETURN;
    hook.SetEventObject(box);
    hook.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    const bool handled = box->GetEventHandler()->ProcessEvent(hook);
    if (!handled || hook.GetSkipped()) {
      wxKeyEvent down(hook);
      down.SetEventType(wxEVT_KEY_DOWN);
      box->GetEventHandler()->ProcessEvent(down);
    }
    pump();
  }

  bool said(const std::string& text) {
    for (const auto& n : ui::recorded_notices()) {
      if (n.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string transcript_text() { return frame->transcript().chat().text(); }
  // Closes the window, whatever Claude Code is doing, and expects its engine to end soon.
  void close_and_expect_a_quick_end() {
    const auto started = std::chrono::steady_clock::now();
    frame->close_for_good();
    frame = nullptr;
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  }
  bool ready() { return frame->state_field() == "Ready"; }

  TempFolder folder;
  // The background process the next window belongs to; none for a project window.
  BackgroundOwner* owner = nullptr;
  // The probes of Claude Code's install and updates the next window uses; none means the real ones.
  std::function<std::unique_ptr<ClaudeCodeProbes>()> make_probes;
  // The tools a Claude Code update of the next window runs on; none means the machine's own.
  std::function<std::shared_ptr<UpdateTools>()> make_update_tools;
  // The program's own update tools of the next window; none means the machine's own.
  std::function<std::shared_ptr<AppUpdateTools>()> make_app_update_tools;
  // The next Assistant window's speaker and the keys and timings of its spoken approvals.
  std::shared_ptr<VoiceTurnsSpeaker> speaker;
  VoiceApprovalParts voice_parts;
};

// The real Claude Code, pointed at `api` with its home in `home` (and no configuration
// folder of the developer's); empty when it is not installed.
inline std::string real_claude_for(const MessagesApi& api, const TempFolder& home) {
  std::string exe = real_claude_path();
  if (exe.empty()) return exe;
  use_claude_env(api, home.str());
  platform::set_env_var("CLAUDE_CONFIG_DIR", std::nullopt);
  return exe;
}

// Answers the standard message boxes, which are the system's own and cannot be ended from
// inside: each is answered before it is shown, with the button `answer`.
class MessageBoxAnswer : public wxModalDialogHook {
 public:
  explicit MessageBoxAnswer(int answer) : answer_(answer) { Register(); }
  ~MessageBoxAnswer() override { Unregister(); }
  std::vector<std::string> captions, messages, labels;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (!box) return wxID_NONE;
    captions.push_back(box->GetCaption().ToStdString(wxConvUTF8));
    messages.push_back(box->GetMessage().ToStdString(wxConvUTF8));
    labels.push_back((box->GetYesLabel() + "|" + box->GetNoLabel()).ToStdString(wxConvUTF8));
    return answer_;
  }
  void Exit(wxDialog*) override {}

 private:
  int answer_;
};

// Runs a menu command as its item or key would.
inline void command(wxFrame* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
  pump();
}

}  // namespace vellora::test
