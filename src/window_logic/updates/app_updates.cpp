#include "window_logic/updates/app_updates.h"

#include <chrono>

#include "platform/process.h"
#include "selfupdate/update_interval.h"
#include "selfupdate/update_phrases.h"
#include "store/setting.h"
#include "store/settings.h"
#include "text/text_units.h"

namespace vellora {

using namespace selfupdate;

namespace {

std::string saved_text(const char* key) {
  nlohmann::json value = load_setting(key, "");
  return value.is_string() ? value.get<std::string>() : std::string();
}

void save_quietly(const char* key, const nlohmann::json& value) {
  try {
    save_setting(key, value);
  } catch (const std::exception& e) {
    log(std::string("could not save ") + key + ": " + e.what());
  }
}

template <typename T>
void save_quietly(const Setting<T>& setting, const nlohmann::json& value) {
  save_quietly(setting.key, value);
}

std::string saved_text(const Setting<std::string>& setting) { return read(setting); }

double epoch_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The download's view of the window, on the download thread: it touches no window state,
// only posts to the GUI thread, and reads the dialog's cancel flag directly.
class AppUpdates::Watcher : public selfupdate::Watcher {
 public:
  Watcher(std::function<void(std::function<void()>)> post, std::shared_ptr<std::atomic<bool>> cancelled,
          std::function<void(std::uint64_t, std::uint64_t)> progress, std::function<void()> checking)
      : post_(std::move(post)), cancelled_(std::move(cancelled)), progress_(std::move(progress)),
        checking_(std::move(checking)) {}

  void progress(std::uint64_t received, std::uint64_t total) override {
    if (total > 0) {
      const int percent = static_cast<int>(received >= total ? 100 : received * 100 / total);
      if (percent == last_percent_) return;
      last_percent_ = percent;
    }
    post_([f = progress_, received, total] { f(received, total); });
  }
  void checking() override { post_(checking_); }
  bool cancelled() override { return cancelled_ && cancelled_->load(); }

 private:
  std::function<void(std::function<void()>)> post_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::function<void(std::uint64_t, std::uint64_t)> progress_;
  std::function<void()> checking_;
  int last_percent_ = -1;
};

AppUpdates::AppUpdates(AppUpdatesHost& host, std::shared_ptr<AppUpdateTools> tools, ReaderListenerOpener listener)
    : host_(host), tools_(std::move(tools)), reader_(host.timers(), std::move(listener)) {}

AppUpdates::~AppUpdates() { close(); }

std::optional<UpdateVersion> AppUpdates::running() const { return UpdateVersion::parse(tools_->running_version()); }

void AppUpdates::stop_timer(int& id) {
  if (id) host_.timers().stop(id);
  id = 0;
}

void AppUpdates::close() {
  if (!*open_) return;
  *open_ = false;
  stop_timer(launch_timer_);
  stop_timer(checking_timer_);
  reader_.close();
  stages_.clear();
  dialog_ = nullptr;
}

// The launch step.

void AppUpdates::maybe_auto_check() {
  host_.when_loaded([this, open = open_] {
    if (!*open) return;
    stop_timer(launch_timer_);
    launch_timer_ = host_.timers().start(SETTLE_MS, [this, open] {
      launch_timer_ = 0;
      if (*open) launch_step();
    });
  });
}

void AppUpdates::launch_step() {
  report_outcome_if_just_restarted();
  if (!tools_->key_configured()) {
    log("no public key is built in, so no check was made");
    return;
  }
  if (!tools_->packaged()) return;
  if (!is_due(read(DAYS), read(LAST_CHECKED), host_.epoch_now())) return;
  start_check(false);
}

void AppUpdates::report_outcome_if_just_restarted() {
  const std::string record = saved_text(INSTALLING_RECORD);
  if (record.empty()) return;
  // Cleared first: the report is made once, even for an update that failed.
  save_quietly(INSTALLING_RECORD, "");
  const InstallingRecord installing = read_installing(record);
  const auto wanted = UpdateVersion::parse(installing.version);
  const auto now = running();
  if (!wanted || !now) return;
  if (*now < *wanted) {
    log("restarted still on " + now->text() + ", wanted " + wanted->text());
    host_.notify(update_did_not_take(now->text(),
                                     installing.installer.empty() ? tools_->updates_folder() : installing.installer));
    return;
  }
  save_quietly(SKIPPED, "");
  log("updated to " + now->text());
  if (host_.shown()) {
    const bool landed = host_.surface();
    log(std::string("surfaced the window after the update: landed=") + (landed ? "True" : "False"));
  }
  host_.notify(just_updated(now->text(), host_.resumed_at_launch()));
  const std::string folder = tools_->updates_folder();
  if (!tools_->clean_updates_folder(folder)) log("could not remove " + folder);
}

// Checks.

void AppUpdates::on_check() {
  host_.post([this, open = open_] {
    if (*open) asked_check();
  });
}

void AppUpdates::say(const std::string& sentence) {
  host_.notify(sentence);
  if (focus_moved_) return;
  focus_moved_ = true;
  host_.focus_last();
}

void AppUpdates::asked_check() {
  focus_moved_ = false;
  if (busy_) return say(ALREADY_CHECKING);
  if (!tools_->key_configured()) return say(CANNOT_CHECK);
  if (offer_) return decide(*offer_);
  host_.set_status("Checking for a Vellora update...");
  stop_timer(checking_timer_);
  checking_timer_ = host_.timers().start(PROGRESS_AFTER_MS, [this, open = open_] {
    checking_timer_ = 0;
    if (*open) say(CHECKING);
  });
  start_check(true);
}

void AppUpdates::start_check(bool asked) {
  busy_ = true;
  const std::optional<UpdateVersion> version = running();
  const std::string skipped = saved_text(SKIPPED);
  host_.in_background("vellora-update-check",
                      [this, tools = tools_, version, skipped, asked]() -> std::function<void()> {
                        CheckResult result =
                            tools->check(version, skipped.empty() ? std::nullopt : std::optional<std::string>(skipped));
                        save_quietly(LAST_CHECKED, static_cast<long long>(epoch_seconds()));
                        return [this, open = open_, asked, result] {
                          if (*open) after_check(asked, result);
                        };
                      });
}

void AppUpdates::after_check(bool asked, const CheckResult& result) {
  stop_timer(checking_timer_);
  busy_ = false;
  offer_ = result.offer();
  if (asked) host_.show_state();
  if (offer_) {
    if (asked)
      decide(*offer_);
    else
      host_.notify(available(offer_->version.text()));
    return;
  }
  if (!asked) return;
  if (result.verdict == Verdict::skipped && result.index) return decide(*result.index);
  const auto now = running();
  if (result.verdict == Verdict::up_to_date && now) return say(up_to_date(now->text()));
  say(COULD_NOT_CHECK);
}

// The decision.

void AppUpdates::decide(const UpdateIndex& offer) {
  const auto now = running();
  if (!now) return;
  copied_cancel_ = false;
  const std::vector<std::string> args = restart_arguments(host_.restart_window());
  bool resumes = false;
  for (const std::string& a : args) resumes = resumes || a == RESUME_ARG;
  DecisionText text{confirm_title(offer.version.text()), confirm_heading(offer.version.text()),
                    confirm_body(now->text(), offer, host_.today(), resumes)};
  deciding_ = true;
  host_.open_decision(
      text,
      [this, open = open_, offer](AppUpdateDialogView& dialog) {
        if (*open) install(offer, dialog);
      },
      [this, open = open_, offer](AppUpdateDecision decision) {
        if (!*open) return;
        copied_cancel_ = cancelled_ && cancelled_->load();
        dialog_ = nullptr;
        deciding_ = false;
        if (decision == AppUpdateDecision::skip) {
          save_quietly(SKIPPED, offer.version.text());
          offer_.reset();
          host_.notify(skipped(offer.version.text()));
        }
        host_.focus_input();
      });
}

// The download, in the dialog.

void AppUpdates::install(const UpdateIndex& offer, AppUpdateDialogView& dialog) {
  dialog_ = &dialog;
  cancelled_ = dialog.cancel_flag();
  busy_ = true;
  const std::string folder = tools_->updates_folder();
  log("downloading " + offer.version.text() + " from " + offer.url);
  host_.notify(DOWNLOADING);
  host_.set_status("Downloading the Vellora update...");
  // The first stage waits for the reader to finish announcing the Cancel button.
  queue({nullptr, nullptr});
  queue_line(DOWNLOADING);
  auto post = host_.gui_poster();
  auto progress = [this, open = open_](std::uint64_t received, std::uint64_t total) {
    if (*open && dialog_) dialog_->progress(received, total);
  };
  auto checking = [this, open = open_] {
    if (!*open) return;
    log("checking the download");
    queue_line(CHECKING_STAGE);
  };
  auto watcher = std::make_shared<Watcher>(post, cancelled_, progress, checking);
  host_.in_background("vellora-update-download",
                      [this, tools = tools_, offer, folder, watcher]() -> std::function<void()> {
                        DownloadResult result = tools->download(offer, folder, *watcher);
                        return [this, open = open_, offer, result] {
                          if (*open) after_download(offer, result);
                        };
                      });
}

void AppUpdates::after_download(const UpdateIndex& offer, const DownloadResult& result) {
  busy_ = false;
  switch (result.outcome) {
    case Outcome::ready: return commit(offer, result.path);
    case Outcome::cancelled:
      host_.show_state();
      host_.notify(CANCELLED_DOWNLOAD);
      return;
    case Outcome::could_not_download:
    case Outcome::wrong_checksum: break;
  }
  host_.show_state();
  // A held offer would send every later F12 to the same address; an empty time makes the
  // next automatic check due at once, from a freshly read index.
  offer_.reset();
  save_quietly(LAST_CHECKED, "");
  const char* sentence = result.outcome == Outcome::wrong_checksum ? WRONG_CHECKSUM : COULD_NOT_DOWNLOAD;
  host_.notify(sentence);
  fail_in_dialog(sentence);
}

void AppUpdates::fail_in_dialog(const std::string& sentence) {
  queue({[](AppUpdateDialogView& d) { d.offer_close(); }, nullptr});
  queue_line(sentence);
}

// The stage lines, one at a time, each once the reader has finished the one before.

void AppUpdates::queue(StageEntry entry) {
  stages_.push_back(std::move(entry));
  next_line();
}

void AppUpdates::queue_line(const std::string& sentence, std::function<void()> follow_up) {
  queue({[sentence](AppUpdateDialogView& d) { d.say(sentence); }, std::move(follow_up)});
}

void AppUpdates::next_line() {
  while (!line_waited_on_ && !stages_.empty()) {
    StageEntry entry = std::move(stages_.front());
    stages_.pop_front();
    if (!dialog_) {
      if (entry.follow_up) entry.follow_up();
      continue;
    }
    if (entry.action) entry.action(*dialog_);
    const double said_at = host_.timers().now();
    line_waited_on_ = true;
    reader_.until([said_at](const speech::Listener& listener,
                            double now) { return speech::has_been_spoken(listener, said_at, now); },
                  [this, open = open_, follow_up = std::move(entry.follow_up)] {
                    if (!*open) return;
                    line_waited_on_ = false;
                    if (follow_up) follow_up();
                    next_line();
                  },
                  LONGEST_LINE_SECONDS);
    return;
  }
}

// The hand-off.

void AppUpdates::commit(const UpdateIndex& offer, const std::string& installer) {
  log(installer + " is ready to run");
  host_.set_status("Installing the Vellora update...");
  host_.notify(INSTALLING);
  // The installer is never started over the warning: it waits until the reader has said it.
  queue({[](AppUpdateDialogView& d) { d.nothing_left_to_do(); }, nullptr});
  queue_line(READY_STAGE, [this, open = open_, offer, installer] {
    if (*open) hand_over(offer, installer);
  });
}

void AppUpdates::hand_over(const UpdateIndex& offer, const std::string& installer) {
  if (cancelled_ && cancelled_->load()) {
    log("cancelled after the download, so nothing was installed");
    host_.show_state();
    host_.notify(CANCELLED_DOWNLOAD);
    return;
  }
  start_installer(offer, installer);
}

bool AppUpdates::register_restart() {
  if (!tools_->packaged()) {
    log("not a frozen build, so no restart was registered");
    return false;
  }
  const std::vector<std::string> args = restart_arguments(host_.restart_window());
  const std::optional<std::string> line = restart_command_line(args);
  if (!line) {
    log("the restart command line is " + std::to_string(chat::utf16_units(platform::quote_command_line(args))) +
        " characters, over the " + std::to_string(MAX_RESTART_LINE) +
        " that Windows keeps, so no restart was registered and Vellora will not reopen by itself");
    return false;
  }
  if (std::string error = tools_->register_restart(*line); !error.empty()) {
    log("could not register for restart: " + error);
    return false;
  }
  log("registered to restart as: " + *line);
  return true;
}

void AppUpdates::start_installer(const UpdateIndex& offer, const std::string& installer) {
  save_quietly(INSTALLING_RECORD, installing_record(offer.version.text(), installer));
  register_restart();
  auto tools = tools_;
  const std::string sha256 = offer.sha256;
  std::optional<std::string> error = tools_->start_installer(
      installer, INSTALLER_ARGS, [tools, sha256](const std::string& held) { return tools->matches(held, sha256); });
  if (!error) return;  // Restart Manager closes this process once the installer runs
  log("could not start " + installer + ": " + *error);
  save_quietly(INSTALLING_RECORD, "");
  tools_->unregister_restart();
  host_.show_state();
  offer_.reset();
  save_quietly(LAST_CHECKED, "");
  const auto now = running();
  const std::string sentence = update_did_not_take(now ? now->text() : tools_->running_version(), installer);
  host_.notify(sentence);
  fail_in_dialog(sentence);
}

}  // namespace vellora
