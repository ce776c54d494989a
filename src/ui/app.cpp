#include "ui/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include "engine/engine.h"
#include "platform/workers.h"
#include "processes/background_start.h"
#include "sounds/cues.h"
#include "store/settings.h"
#include "ui/dark_mode.h"
#include "ui/gui_post.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/window_chrome.h"
#include "window_logic/dialogs/app_settings_apply.h"

namespace vellora::ui {
namespace {

class VelloraApp : public wxApp {
 public:
  bool OnInit() override {
    follow_session_end(*this);
    return true;
  }
  int OnExit() override {
    end_gui_posts();
    return wxApp::OnExit();
  }
};

}  // namespace

void follow_session_end(wxApp& app) {
  // Not skipped: the toolkit's own answer would close the first window and veto when that
  // window refused.
  app.Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent&) {});
  app.Bind(wxEVT_END_SESSION, [](wxCloseEvent&) {
    std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : windows) window->Close(true);
  });
}

bool start_gui(int argc, char** argv) {
  // The cue switches follow the settings file from here on, in every window.
  sounds::follow_settings_file();
  wxApp::SetInstance(new VelloraApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "Vellora could not open its window (no display).\n");
    std::fflush(stderr);
    // The toolkit cannot even be cleaned up without a display: end here.
    std::_Exit(1);
  }
  use_light_native_controls(*wxTheApp);
  set_theme(resolve_theme(read(THEME)));
  return true;
}

void finish_gui() {
  wxTheApp->OnExit();
  wxEntryCleanup();
  // One deadline for every worker, the engines' loops among them.
  platform::workers::wait_all(std::chrono::seconds(engine::SHUTDOWN_WAIT_S));
}

int run_window_app(int argc, char** argv, const StartSwitches& switches, const std::string& folder) {
  if (!start_gui(argc, argv)) return 1;

  MainFrameOptions options;
  options.cwd = folder;
  options.remote_control = switches.remote_control;
  options.resume = switches.resume;
  auto* frame = new MainFrame(options);
  frame->Show();
  frame->Raise();
  start_for_window();
  const int status = wxTheApp->OnRun();
  finish_gui();
  return status;
}

}  // namespace vellora::ui
