// App settings as one window applies them: what it hands the dialog, the order in which it
// applies and saves what comes back after OK, each switch on its own (the logs with their
// sentences), the colour theme, the three toggle keys, and the background switches with
// the notice that tells their change. GUI thread only, apart from the background report,
// which is posted back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store/setting.h"
#include "window_logic/background/background_switches.h"
#include "window_logic/dialogs/settings_dialog.h"

namespace vellora {

// The window's own switches and its colour theme ("system", "light" or "dark").
inline const Setting<bool> SPEAK_RESPONSES{"speak_responses", true};
inline const Setting<bool> RESPONSES_ONLY{"responses_only", true};
inline const Setting<bool> SHOW_THINKING{"show_thinking", true};
inline const Setting<bool> SHOW_PATH_IN_TITLE{"show_path_in_title", false};
inline const Setting<std::string> THEME{"theme", "system"};

// The conversation view's screen-reader switches, in the order App settings shows them.
inline const Setting<bool> NARRATOR_QUIET_CARET{"narrator_quiet_caret", true};
inline const Setting<bool> ENTRY_LINE{"entry_line", true};
inline const Setting<bool>* const READER_SWITCHES[] = {&NARRATOR_QUIET_CARET, &ENTRY_LINE};

class FocusLog;
class StreamLog;
namespace sounds {
class CuePlayer;
}

// What applying settings asks of the window.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  // Speaks a confirmation at once.
  virtual void say(const std::string& text) = 0;
  // Writes a line under a label and speaks it.
  virtual void notify(const std::string& text, const std::string& label) = 0;
  // The view's two filters.
  virtual void show_responses_only(bool on) = 0;
  virtual void show_thinking(bool on) = 0;
  // Makes the focus log the view's focus reporter, or stops it being one.
  virtual void report_focus_to_log(bool on) = 0;
  virtual void refresh_title() = 0;
  // Resolves the choice to light or dark, makes it the theme of dialogs opened from now on
  // and repaints the open windows.
  virtual void repaint_theme(const std::string& choice) = 0;
  // A poster, callable from any thread, that runs work on the GUI thread while the window
  // lives and drops it afterwards.
  virtual std::function<void(std::function<void()>)> poster() = 0;
};

// The window's display switches, where its behaviour reads them.
struct DisplaySwitches {
  bool& speak_responses;
  bool& responses_only;
  bool& show_thinking;
};

class AppSettingsApply {
 public:
  AppSettingsApply(SettingsWindow& window, DisplaySwitches switches, sounds::CuePlayer& cues, StreamLog& stream,
                   FocusLog& focus, BackgroundSwitches& background);

  // The window's own switches, read as it is built.
  bool show_path_in_title = false;
  std::string theme_choice = "system";

  // What the dialog is given: the window's switches and logs, the cues as they play, and
  // the saved rest, from one read of the settings file.
  SettingsValues dialog_values() const;
  // The styles and their preview on the window's cues, the projects folder and the update
  // check's state.
  SettingsContext dialog_context() const;
  // Saves what Save returned in one write, so that every reader sees all of it or none,
  // and then applies it, comparing it with what was in force before, in order: speak
  // responses, responses only, show thinking (given to the view again); the two logs, each
  // when it changed, with their sentences; the path in the title (always rebuilt); the theme
  // when it changed; a reload of a running background process when a voice setting changed;
  // the background switches. The cues follow the file by themselves. A save that fails
  // throws SettingsError before anything is applied.
  void apply(const SettingsValues& chosen);

  void apply_sound_cues(bool on);
  void apply_speak(bool on);
  void apply_responses_only(bool on);
  void apply_show_thinking(bool on);
  void apply_show_path_in_title(bool on);
  // Each only when it differs from the log's state: switched, saved and told.
  void apply_stream_log(bool on);
  void apply_focus_log(bool on);
  // Any other choice than "system", "light" or "dark" becomes "system"; saved and painted.
  void set_theme_choice(const std::string& choice);

  // The accelerator toggles: flipped, saved and said. A setting that cannot be saved holds
  // for this window, and the sentence says that it could not be saved.
  void toggle_sound();
  void toggle_speak();
  void toggle_responses_only();

  // Changes the background switches (nothing keeps voice input as it is) and tells the
  // outcome under BACKGROUND_LABEL once the seam reports; false when nothing changed. When
  // the switches cannot be saved, says so under the same label and changes nothing.
  bool set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input = std::nullopt);

 private:
  void switch_stream_log(bool on);
  void switch_focus_log(bool on);
  void paint_theme(const std::string& choice);

  SettingsWindow& window_;
  DisplaySwitches switches_;
  sounds::CuePlayer& cues_;
  StreamLog& stream_;
  FocusLog& focus_;
  BackgroundSwitches& background_;
};

}  // namespace vellora
