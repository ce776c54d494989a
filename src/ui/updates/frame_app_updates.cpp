#include "ui/updates/frame_app_updates.h"

#include <chrono>
#include <ctime>

#include <wx/frame.h>

#include "platform/foreground.h"
#include "platform/installer_start.h"
#include "platform/local_time.h"
#include "selfupdate/download.h"
#include "speech/reader_meter.h"
#include "store/app_version.h"
#include "store/paths.h"
#include "store/version.h"
#include "ui/main_window/native_transcript.h"
#include "ui/updates/app_update_dialog.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora::ui {

bool SystemAppUpdateTools::key_configured() { return selfupdate::is_configured(); }
bool SystemAppUpdateTools::packaged() { return is_installed_copy(); }
std::string SystemAppUpdateTools::running_version() { return program_version(); }

selfupdate::CheckResult SystemAppUpdateTools::check(const std::optional<selfupdate::UpdateVersion>& running,
                                                    const std::optional<std::string>& skipped) {
  return selfupdate::run(running, skipped);
}

selfupdate::DownloadResult SystemAppUpdateTools::download(const selfupdate::UpdateIndex& offer,
                                                          const std::string& folder, selfupdate::Watcher& watcher) {
  return selfupdate::download(offer, folder, {}, &watcher);
}

std::string SystemAppUpdateTools::register_restart(const std::string& command_line) {
  return platform::register_restart(command_line, selfupdate::RESTART_FLAGS);
}

void SystemAppUpdateTools::unregister_restart() { platform::unregister_restart(); }

std::optional<std::string> SystemAppUpdateTools::start_installer(const std::string& path,
                                                                 const std::vector<std::string>& args,
                                                                 const std::function<bool(const std::string&)>& check) {
  platform::InstallerStart started = platform::start_installer(path, args, check);
  if (started.started) return std::nullopt;
  return started.error;
}

std::string SystemAppUpdateTools::updates_folder() { return updates_dir(); }
bool SystemAppUpdateTools::clean_updates_folder(const std::string& folder) {
  return selfupdate::clean_downloads(folder);
}
bool SystemAppUpdateTools::matches(const std::string& path, const std::string& sha256) {
  return selfupdate::matches_hash(path, sha256);
}

namespace {

// The screen reader's own sessions only: another program's sound is not the reader speaking.
ReaderListenerOpener reader_listener() {
  return [] { return std::make_unique<speech::Listener>([] { return speech::open_meter(true); }); };
}

}  // namespace

FrameAppUpdates::FrameAppUpdates(FrameServices& frame, std::shared_ptr<AppUpdateTools> tools)
    : frame_(frame), updates_(static_cast<AppUpdatesHost&>(*this),
                              tools ? std::move(tools) : std::make_shared<SystemAppUpdateTools>(), reader_listener()) {}

FrameAppUpdates::~FrameAppUpdates() {
  updates_.close();
  alive_.reset();
  for (auto& [id, timer] : timers_) timer->Stop();
}

void FrameAppUpdates::notify(const std::string& text) { frame_.notify(text, APP_UPDATE_SPEAKER); }
void FrameAppUpdates::set_status(const std::string& text) { frame_.set_status(text); }
void FrameAppUpdates::show_state() { frame_.show_state(); }
void FrameAppUpdates::focus_last() { frame_.transcript().focus_last(); }
void FrameAppUpdates::focus_input() { frame_.transcript().focus_input(); }
void FrameAppUpdates::when_loaded(std::function<void()> done) { frame_.when_loaded(std::move(done)); }

void FrameAppUpdates::in_background(const std::string& name, std::function<std::function<void()>()> work) {
  then_on_window<std::function<void()>>(
      alive_.weak(), name, std::move(work),
      [](const std::function<void()>& then) {
        if (then) then();
      },
      [this](const std::string& why) { notify("Something went wrong in the background: " + why); });
}

void FrameAppUpdates::post(std::function<void()> work) { post_while_alive(alive_.weak(), std::move(work)); }

std::function<void(std::function<void()>)> FrameAppUpdates::gui_poster() {
  return [weak = alive_.weak()](std::function<void()> work) { post_while_alive(weak, std::move(work)); };
}

double FrameAppUpdates::epoch_now() const { return static_cast<double>(std::time(nullptr)); }

std::chrono::year_month_day FrameAppUpdates::today() const {
  const std::tm local = platform::local_time(std::time(nullptr));
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

selfupdate::RestartWindow FrameAppUpdates::restart_window() const {
  selfupdate::RestartWindow window;
  window.folder = frame_.cwd();
  window.session = frame_.logic().session_id();
  return window;
}

bool FrameAppUpdates::resumed_at_launch() const {
  const auto& at_launch = frame_.resumed_at_launch();
  return at_launch && at_launch == frame_.logic().session_id();
}

bool FrameAppUpdates::shown() const { return frame_.window().IsShown(); }

bool FrameAppUpdates::surface() {
  if (frame_.window().IsIconized()) frame_.window().Iconize(false);
  frame_.window().Raise();
  return platform::surface_window(reinterpret_cast<std::intptr_t>(frame_.window().GetHandle()));
}

void FrameAppUpdates::open_decision(const DecisionText& text, std::function<void(AppUpdateDialogView&)> install,
                                    std::function<void(AppUpdateDecision)> ended) {
  AppUpdateDialog dialog(&frame_.window(), text, std::move(install));
  const int answer = dialog.ShowModal();
  ended(AppUpdateDialog::decision_of(answer));
}

int FrameAppUpdates::start(int ms, std::function<void()> fire) {
  const int id = ++last_timer_;
  auto timer = std::make_unique<wxTimer>();
  timer->Bind(wxEVT_TIMER, [this, id, fire = std::move(fire)](wxTimerEvent&) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer goes after its event has been handled, never inside it.
    wxTimer* done = it->second.release();
    timers_.erase(it);
    post_to_gui([done] { delete done; });
    fire();
  });
  timer->StartOnce(ms);
  timers_[id] = std::move(timer);
  return id;
}

void FrameAppUpdates::stop(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->Stop();
  timers_.erase(it);
}

// The reader listener's clock, which the waits compare with.
double FrameAppUpdates::now() const { return speech::monotonic_seconds(); }

}  // namespace vellora::ui
