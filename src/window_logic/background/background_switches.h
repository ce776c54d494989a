// The three background switches (Project Launcher, Voice Assistant, voice input) as the
// window changes them: what each change says, and the seam through which a change reaches
// the sign-in Run value and the background process. Tests may fill the seam with their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/settings.h"

namespace vellora {

struct Switches {
  bool launcher = false;
  bool assistant = false;
  bool voice_input = true;
  bool operator==(const Switches&) const = default;
};

// The saved switches: `project_launcher`, `background_voice` and `voice_input`.
Switches saved_switches();
// The three switches as one save stores them.
SettingsChanges switch_changes(const Switches& switches);

// Where a change of the switches goes.
class BackgroundSwitches {
 public:
  virtual ~BackgroundSwitches() = default;
  // Saves the switches at once, then, off the GUI thread, brings the Run value and the
  // background process into line and calls `on_done` there with a problem sentence or
  // nothing.
  virtual void apply(const Switches& wanted, std::function<void(std::optional<std::string>)> on_done) = 0;
  // Asks a running background process to read its settings again; reports nothing.
  virtual void reload_running() = 0;
};

// Off the caller's thread: the Run value made present exactly while a sign-in switch is
// on, then a running background asked to re-read the switches, or, when none answered and
// something is wanted, one started. The problem sentence for the user, or nothing.
std::optional<std::string> bring_into_line(const Switches& wanted);

// The process-wide seam. Its default saves the switches (marking the Voice Assistant's
// welcome as due when it comes on) and then, on a worker named "background-apply", brings
// the Run value and the background into line; reloading asks a running background to
// read its settings again, on "background-reload".
BackgroundSwitches& background_switches();
// Replaces the process-wide seam (a test's own); null puts the default back. The object
// must outlive its use.
void set_background_switches(BackgroundSwitches* switches);

// One sentence per switch that changed, launcher first, then the Voice Assistant, then
// voice input; `launcher_name` is the launcher's name in the phone app's list.
std::vector<std::string> switch_change_sentences(const Switches& before, const Switches& after,
                                                 const std::string& launcher_name);

// The label of the notice that tells the outcome.
inline constexpr const char* BACKGROUND_LABEL = "Vellora in the background";

}  // namespace vellora
