// A second window of the program in a process of its own, for the tests of what one window
// asks of another over the peer pipe: a real MainFrame on VT_FOLDER with fake_claude
// (VT_FAKE) as its Claude Code. What it does is written to its standard output, one line
// per event: "said TEXT" for every sentence spoken and "wrote TEXT" for what the
// conversation gained (line breaks as "\n"), "status TEXT"
// whenever the status bar's state field changes, "session ID" when the conversation's id
// does. It closes and exits when the file
// VT_DIR/VT_NAME.stop appears.
#include <filesystem>
#include <iostream>
#include <string>

#include <wx/app.h>
#include <wx/timer.h>

#include "engine/engine.h"
#include "platform/environment.h"
#include "platform/workers.h"
#include "ui/chat_text.h"
#include "ui/gui_post.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "ui/posix/notice_record.h"

namespace {

using namespace vellora;

std::string var(const char* name) { return platform::env_var(name).value_or(""); }

std::string one_line(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.replace(at, 1, "\\n");
  }
  return text;
}

class HelperApp : public wxApp {
 public:
  bool OnInit() override {
    ui::MainFrameOptions options;
    options.cwd = var("VT_FOLDER");
    options.cli_path = var("VT_FAKE");
    frame_ = new ui::MainFrame(options);
    frame_->Show();
    stop_file_ = (std::filesystem::path(var("VT_DIR")) / (var("VT_NAME") + ".stop")).string();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
    timer_.Start(20);
    return true;
  }

  int OnExit() override {
    ui::end_gui_posts();
    return wxApp::OnExit();
  }

 private:
  void look() {
    const auto notices = ui::recorded_notices();
    for (; said_ < notices.size(); ++said_) std::cout << "said " << one_line(notices[said_].text) << std::endl;
    if (frame_) {
      const std::string status = frame_->state_field();
      if (status != status_) std::cout << "status " << (status_ = status) << std::endl;
      const std::string text = frame_->transcript().chat().text();
      if (text.size() < written_) written_ = 0;  // the conversation was cleared
      if (text.size() > written_) std::cout << "wrote " << one_line(text.substr(written_)) << std::endl;
      written_ = text.size();
      const std::string session = frame_->logic().session_id().value_or("");
      if (session != session_) std::cout << "session " << (session_ = session) << std::endl;
    }
    if (frame_ && std::filesystem::exists(stop_file_)) {
      timer_.Stop();
      frame_->close_for_good();
      frame_ = nullptr;
      CallAfter([this] { ExitMainLoop(); });
    }
  }

  ui::MainFrame* frame_ = nullptr;
  wxTimer timer_;
  std::size_t said_ = 0;
  std::size_t written_ = 0;
  std::string status_;
  std::string session_;
  std::string stop_file_;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(HelperApp);

// The helper's work; a test program whose second window must be a copy of itself (only a
// copy of the program may pause a window over the peer pipe) builds this file in and calls it.
int run_window_helper(int argc, char** argv) {
  const int status = wxEntry(argc, argv);
  platform::workers::wait_all(std::chrono::seconds(10));
  return status;
}

#ifndef VELLORA_HELPER_BUILT_IN
int main(int argc, char** argv) { return run_window_helper(argc, argv); }
#endif
