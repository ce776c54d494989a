#include "window_logic/background/background_switches.h"

#include <atomic>

#include "platform/workers.h"
#include "processes/background_start.h"
#include "processes/peers.h"
#include "store/setting.h"

namespace vellora {
namespace {

class WindowsBackground : public BackgroundSwitches {
 public:
  void apply(const Switches& wanted, std::function<void(std::optional<std::string>)> on_done) override {
    const Switches before = saved_switches();
    SettingsChanges changes = switch_changes(wanted);
    // The background says its ready line on this occasion only, not on later starts.
    if (wanted.assistant && !before.assistant) changes.push_back(change(VOICE_WELCOME_PENDING, true));
    save_settings(changes);
    platform::workers::start("background-apply", [wanted, on_done = std::move(on_done)] {
      if (on_done) on_done(bring_into_line(wanted));
    });
  }
  void reload_running() override {
    platform::workers::start("background-reload", [] { peers::reconfigure_background(); });
  }
};

std::atomic<BackgroundSwitches*> current{nullptr};

}  // namespace

std::optional<std::string> bring_into_line(const Switches& wanted) {
  std::optional<std::string> problem;
  const bool sign_in = wanted.launcher || wanted.assistant;
  try {
    if (sign_in != run_value_present()) set_run_value(sign_in);
  } catch (const std::exception& e) {
    problem = std::string("Could not change the Windows sign-in setting: ") + e.what();
  }
  // A background that answers counts again itself, and ends when nothing is wanted.
  if (peers::reconfigure_background()) return problem;
  if (!sign_in && !wanted.voice_input) return problem;
  try {
    start_now(false);
  } catch (const std::exception& e) {
    problem = std::string("The background Vellora could not be started: ") + e.what();
  }
  return problem;
}

Switches saved_switches() {
  const std::optional<nlohmann::json> settings = read_settings();
  return {value_in(settings, PROJECT_LAUNCHER), value_in(settings, BACKGROUND_VOICE), value_in(settings, VOICE_INPUT)};
}

SettingsChanges switch_changes(const Switches& switches) {
  return {change(PROJECT_LAUNCHER, switches.launcher), change(BACKGROUND_VOICE, switches.assistant),
          change(VOICE_INPUT, switches.voice_input)};
}

BackgroundSwitches& background_switches() {
  static WindowsBackground fallback;
  BackgroundSwitches* set = current.load();
  return set ? *set : fallback;
}

void set_background_switches(BackgroundSwitches* switches) { current.store(switches); }

namespace {
#ifdef _WIN32
constexpr const char* LAUNCHER_ON = "The Project Launcher is on and starts whenever you sign in.";
constexpr const char* ASSISTANT_AT_SIGN_IN = " It starts whenever you sign in.";
#else
// Nothing starts the background at sign-in in the Linux build.
constexpr const char* LAUNCHER_ON = "The Project Launcher is on.";
constexpr const char* ASSISTANT_AT_SIGN_IN = "";
#endif
}  // namespace

std::vector<std::string> switch_change_sentences(const Switches& before, const Switches& after,
                                                 const std::string& launcher_name) {
  std::vector<std::string> out;
  if (before.launcher != after.launcher) {
    out.push_back(after.launcher
                      ? std::string(LAUNCHER_ON) + " On your phone, it appears under Code as " + launcher_name + "."
                      : "The Project Launcher is off.");
  }
  if (before.assistant != after.assistant) {
    out.push_back(after.assistant
                      ? std::string("The Voice Assistant is starting, and you will hear when it is ready.") +
                            ASSISTANT_AT_SIGN_IN
                      : "The Voice Assistant is off.");
  }
  if (before.voice_input != after.voice_input) {
    out.push_back(after.voice_input ? "Speaking into the Vellora window in front is on."
                                    : "Speaking into the Vellora window in front is off.");
  }
  return out;
}

}  // namespace vellora
