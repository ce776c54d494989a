// The sign-in dialogs opened for real over a scripted Claude Code: a fake machine with
// cli_standin as `claude`, a parent window, and a way to answer both dialogs from inside
// their modal loops, waiting on conditions with timers so that the loop keeps running.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "claude_code/claude_login.h"
#include "claude_code/standins.h"
#include "store/paths.h"
#include "store/store_support.h"
#include "ui/dialogs/signin_dialogs.h"
#include "ui/modal_answer.h"
#include "window_logic/dialogs/signin_dialogs.h"

namespace vellora::testing {

inline const std::string LOGIN = "claude auth login --claudeai";
inline const std::string STATUS = "claude auth status --json";
inline const std::string ADDRESS = "https://claude.ai/oauth/authorize?code=true&client_id=abc&state=xyz";

// What the result dialog showed.
struct ResultSeen {
  std::string title;
  std::vector<std::string> paragraphs;
  std::vector<std::string> buttons;  // labels, left to right
  std::string focused;               // the focused control's label
};

// A control's label, with the line breaks that wrapping put in read as spaces.
inline std::string label_of(wxWindow* window) {
  std::string text = window ? window->GetLabel().utf8_string() : "";
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class SignInDialogs : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    tool("claude");
    frame = new wxFrame(nullptr, wxID_ANY, "Vellora");
    frame->Show();
  }
  void TearDown() override {
    timers.clear();
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    StandIns::TearDown();
  }

  // Runs the sign-in: `on_waiting` acts on the waiting dialog once it is up, `on_result`
  // (after what it showed is recorded) on the result dialog, which is then closed with its
  // default button unless `on_result` closed it.
  ui::SignInAnswer run(const std::function<void(ui::SignInWaitingDialog&)>& on_waiting,
                       const std::function<void(ui::SignInResultDialog&)>& on_result = {},
                       const std::string& after_success = "", const std::string& intro = "",
                       const std::string& cancel_label = "Cancel") {
    test::ModalAnswer answer([&](wxDialog* dialog) {
      if (auto* waiting = dynamic_cast<ui::SignInWaitingDialog*>(dialog)) {
        on_waiting(*waiting);
      } else if (auto* result = dynamic_cast<ui::SignInResultDialog*>(dialog)) {
        seen = read_result(*result);
        if (on_result) on_result(*result);
        if (result->IsModal()) test::press_button(result, wxID_OK);
      } else {
        ADD_FAILURE() << "an unexpected dialog opened";
        dialog->EndModal(wxID_CANCEL);
      }
    });
    ui::SignInAnswer got = ui::sign_in(frame, after_success, intro, cancel_label, [this](const std::string& text) {
      copied.push_back(text);
      return clipboard_works;
    });
    dialogs_shown = answer.shown;
    return got;
  }

  static ResultSeen read_result(wxDialog& dialog) {
    ResultSeen s;
    s.title = dialog.GetTitle().utf8_string();
    collect(&dialog, s);
    s.focused = label_of(wxWindow::FindFocus());
    return s;
  }
  static void collect(wxWindow* window, ResultSeen& s) {
    for (wxWindow* child : window->GetChildren()) {
      if (dynamic_cast<wxStaticText*>(child)) s.paragraphs.push_back(label_of(child));
      if (dynamic_cast<wxButton*>(child) && child->IsShown()) s.buttons.push_back(child->GetLabel().utf8_string());
      collect(child, s);
    }
  }

  // Runs `then` in the dialog's loop once `done` holds; after 60 seconds fails the test and
  // cancels the dialog instead, so that nothing hangs.
  void when(wxDialog& dialog, std::function<bool()> done, std::function<void()> then) {
    auto timer = std::make_unique<wxTimer>();
    wxTimer* raw = timer.get();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    raw->Bind(wxEVT_TIMER, [raw, &dialog, done, then, deadline](wxTimerEvent&) {
      if (done()) {
        raw->Stop();
        then();
      } else if (std::chrono::steady_clock::now() > deadline) {
        raw->Stop();
        ADD_FAILURE() << "the awaited condition never held";
        test::press_button(&dialog, wxID_CANCEL);
      }
    });
    raw->Start(50);
    timers.push_back(std::move(timer));
  }

  static wxButton* button(wxWindow& dialog, int id) { return dynamic_cast<wxButton*>(dialog.FindWindow(id)); }
  static std::string label(wxWindow& dialog, int id) { return label_of(dialog.FindWindow(id)); }
  static bool shown(wxWindow& dialog, int id) {
    wxWindow* w = dialog.FindWindow(id);
    return w && w->IsShown();
  }
  static void press_enter_in_code_box(wxWindow& dialog, const std::string& text) {
    auto* box = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(ui::ID_SIGNIN_CODE_BOX));
    ASSERT_NE(box, nullptr);
    box->SetValue(wxString::FromUTF8(text));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, ui::ID_SIGNIN_CODE_BOX);
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
  }

  std::string pid_file(const std::string& name) { return platform::path_string(root / "standin" / (name + ".pid")); }
  int pid_of(const std::string& name) {
    std::string text = slurp(platform::to_path(pid_file(name)));
    return text.empty() ? 0 : std::stoi(text);
  }
  std::string signin_log() { return slurp(platform::to_path(logs_dir()) / "signin.log"); }
  // Credentials in place before the sign-in, for checking they stay as they were.
  std::string old_credentials() {
    const std::string old = "{\"claudeAiOauth\":{\"accessToken\":\"kept\"}}\n";
    std::filesystem::create_directories(platform::to_path(credentials_path()).parent_path());
    spit(platform::to_path(credentials_path()), old);
    return old;
  }
  // Steps of a sign-in that prints the address and then waits on the browser for good.
  nlohmann::json waits_for_browser() {
    return nlohmann::json::array({{{"out", "If the browser didn't open, visit: " + ADDRESS + "\n"}},
                                  {{"pid_file", pid_file("login")}},
                                  {{"sleep", 300000}}});
  }
  static nlohmann::json signed_in_status(const std::string& email = "ann@example.com") {
    nlohmann::json record = {{"loggedIn", true}, {"authMethod", "claude.ai"}, {"subscriptionType", "max"}};
    if (!email.empty()) record["email"] = email;
    return prints(record.dump() + "\n");
  }

  wxFrame* frame = nullptr;
  ResultSeen seen;
  int dialogs_shown = 0;
  std::vector<std::string> copied;
  bool clipboard_works = true;
  std::vector<std::unique_ptr<wxTimer>> timers;
};

}  // namespace vellora::testing
