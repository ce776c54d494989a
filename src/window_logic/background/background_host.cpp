#include "window_logic/background/background_host.h"

#include <exception>

#include "platform/environment.h"
#include "processes/background_start.h"
#include "processes/launcher.h"
#include "store/applog.h"
#include "store/assistant_folder.h"
#include "store/setting.h"
#include "window_logic/background/voice_turns.h"

namespace vellora {

BackgroundSources saved_background_sources() {
  return {
      [] { return read(PROJECT_LAUNCHER); },
      [] { return read(BACKGROUND_VOICE); },
      [] { return read(VOICE_INPUT); },
      [] {
        const std::string root = read(PROJECTS_ROOT);
        return root.empty() ? platform::home_folder() : root;
      },
      [] { return assistant_folder(); },
  };
}

BackgroundHost::BackgroundHost(BackgroundSurface& surface, BackgroundSources sources, ListenerParts listener_parts)
    : surface_(surface), sources_(std::move(sources)), listener_(*this, std::move(listener_parts)) {}

bool BackgroundHost::start(bool show_assistant_now) {
  // With both sign-in switches off the Assistant on screen may be the only reason to run,
  // and apply must see it.
  if (show_assistant_now) show_assistant();
  apply();
  if (exiting()) return false;
  surface_.start_watch();
  return true;
}

void BackgroundHost::apply() {
  if (exiting()) return;
  const bool launcher = sources_.launcher_on();
  const bool assistant = sources_.assistant_on();
  const bool serving = serving_voice_input();
  if (!launcher && !assistant && !serving && !surface_.assistant_shown()) {
    exit();
    return;
  }
  // A window that announced itself through reconfigure is waited on too.
  surface_.rearm_watch();
  if (!surface_.has_tray()) surface_.make_tray();
  if (launcher && !surface_.has_launcher()) {
    surface_.build_launcher(sources_.launcher_folder());
  } else if (!launcher && surface_.has_launcher()) {
    surface_.close_launcher();
  }
  listener_.apply(assistant || serving, assistant);
  tie_assistant(assistant);
}

void BackgroundHost::lend_voice(bool wanted) {
  VoiceTurns* turns = surface_.has_assistant() ? surface_.assistant_turns() : nullptr;
  listener_.tie_assistant(turns);
  // The switch decides, not the speaker: the listener keeps one for its own lines.
  if (turns) turns->set_speaker(wanted ? listener_.turns_speaker() : nullptr);
}

void BackgroundHost::tie_assistant(bool wanted) {
  if (!surface_.has_assistant()) return listener_.tie_assistant(nullptr);
  lend_voice(wanted);
  // A hidden Assistant is no reason to hold on to its Claude Code session.
  if (!wanted && (exiting() || !surface_.assistant_shown())) {
    listener_.tie_assistant(nullptr);
    surface_.close_assistant();
  }
}

bool BackgroundHost::serving_voice_input() {
  if (!sources_.voice_input_on()) return false;
  return !surface_.other_windows().empty() || surface_.assistant_shown();
}

bool BackgroundHost::still_wanted() {
  return sources_.launcher_on() || sources_.assistant_on() || serving_voice_input();
}

void BackgroundHost::exit() {
  if (exiting_.exchange(true)) return;
  surface_.stop_watch();
  listener_.stop();
  tie_assistant(false);
  if (surface_.has_launcher()) surface_.close_launcher();
  if (surface_.has_tray()) surface_.remove_tray();
  surface_.end_main_loop();
}

bool BackgroundHost::show_assistant() {
  if (exiting() || !build_assistant()) return false;
  surface_.show_assistant_window();
  return true;
}

bool BackgroundHost::build_assistant() {
  if (surface_.has_assistant()) return true;
  std::string folder;
  try {
    folder = sources_.assistant_folder();
  } catch (const std::exception& e) {
    const std::string message = std::string("The Assistant's folder could not be created: ") + e.what();
    log_line("voice", message);
    listener_.say(message);
    surface_.notify(ASSISTANT_TITLE, message);
    return false;
  }
  surface_.build_assistant(folder);
  lend_voice(sources_.assistant_on());
  return true;
}

std::vector<std::pair<std::string, bool>> BackgroundHost::tray_windows() const {
  std::vector<std::pair<std::string, bool>> windows;
  if (surface_.has_assistant()) windows.emplace_back(ASSISTANT_LABEL, true);
  if (surface_.has_launcher()) windows.emplace_back(LAUNCHER_LABEL, false);
  return windows;
}

bool BackgroundHost::asked_to_reconfigure() {
  if (exiting()) return false;
  surface_.post([this] { apply(); });
  return true;
}

bool BackgroundHost::asked_for_assistant() {
  if (exiting()) return false;
  // Answered before the window exists: building it takes time, and an asker that timed
  // out would start a second background.
  surface_.post([this] { show_assistant(); });
  return true;
}

}  // namespace vellora
