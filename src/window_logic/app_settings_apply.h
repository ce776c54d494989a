// App settings as one window applies them: what it hands the dialog, the order in which it
// applies and saves what comes back after OK, each switch on its own (the logs with their
// sentences), the colour theme, the three toggle keys, and the background switches with
// the notice that tells their change. GUI thread only, apart from the background report,
// which is posted back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "window_logic/background_switches.h"
#include "window_logic/settings_dialog.h"

namespace vellora {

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

  // What the dialog is given: the window's switches and logs, the cues as they play, the
  // background switches and the saved rest. The preview plays a style on the cues.
  SettingsInput dialog_input() const;
  // Applies and saves what Save returned, in order: the cues; speak responses, responses
  // only, show thinking; Self Drive; the two logs; the path in the title; the theme when it
  // changed; the update period, the PC's name and the screen-reader switches; the voice
  // settings and the background switches.
  void apply(const SettingsChoices& chosen);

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

  // The accelerator toggles: flipped, saved and said.
  void toggle_sound();
  void toggle_speak();
  void toggle_responses_only();

  // Changes the background switches (nothing keeps voice input as it is) and tells the
  // outcome under BACKGROUND_LABEL once the seam reports; false when nothing changed.
  bool set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input = std::nullopt);

 private:
  void apply_drive(const SettingsChoices& chosen);
  void apply_background(const SettingsChoices& chosen);

  SettingsWindow& window_;
  DisplaySwitches switches_;
  sounds::CuePlayer& cues_;
  StreamLog& stream_;
  FocusLog& focus_;
  BackgroundSwitches& background_;
};

}  // namespace vellora
