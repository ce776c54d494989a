// The App settings dialog: every app-wide preference on up to seven tabs. It shows the
// values the window passes in and, when Save passes the voice key check, leaves the chosen
// values in `values` for the window to store and apply; it never reads or writes a setting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ui/dark_mode.h"
#include "window_logic/dialogs/settings_dialog.h"

namespace vellora::ui {

// The voice that plays samples of Claude's voice: speaks on a thread of its own, so every
// call returns at once.
class SampleSpeaker {
 public:
  virtual ~SampleSpeaker() = default;
  // Queues the text, a sentence at a time.
  virtual void say(const std::string& text) = 0;
  // Drops what is queued and stops the sentence being spoken.
  virtual void silence() = 0;
  // Silences and ends the speaking thread.
  virtual void close() = 0;
};

// What the dialog asks of the rest of the program. Every field has a working default.
struct SettingsServices {
  // The descriptions of the installed Windows voices; may throw. Default: Windows speech.
  std::function<std::vector<std::string>()> windows_voices;
  // Whether the natural voice's files are on disk. Default: the model folder's.
  std::function<bool()> natural_voice_downloaded;
  // A speaker for a voice setting and a rate. Default: the program's own speaker.
  std::function<std::unique_ptr<SampleSpeaker>(const std::string& voice, int rate)> make_speaker;
  // Why a voice key could not be used now (the key's rule, then Windows asked).
  std::function<std::string(const voice::VoiceKey&)> why_unavailable;
  // The computer's own name. Default: windows_name().
  std::function<std::string()> computer_name;
  // Today's local date. Default: the clock's.
  std::function<std::chrono::year_month_day()> today;
};

class SettingsDialog : public ThemedDialog {
 public:
  SettingsDialog(wxWindow* parent, const SettingsValues& given, const SettingsContext& context,
                 SettingsServices services = {});
  ~SettingsDialog() override;

  // The dialog's answers: the values given until Save assigns every one from the controls,
  // in one step, after the voice key check passed.
  SettingsValues values;

  wxNotebook* notebook = nullptr;

  // The voice key the Voice tab shows, modifiers in written order; the modifier boxes and
  // key list are read even while disabled.
  voice::VoiceKey chosen_voice_key() const;
  // Why `key` cannot be the voice key now, or empty text.
  std::string voice_key_problem(const voice::VoiceKey& key) const;

  // The controls, by page.
  wxCheckBox* speak_box = nullptr;
  wxCheckBox* responses_only_box = nullptr;
  wxCheckBox* show_thinking_box = nullptr;
  wxCheckBox* path_in_title_box = nullptr;
  wxChoice* theme_list = nullptr;
  wxChoice* update_list = nullptr;
  wxTextCtrl* update_status_box = nullptr;

  wxCheckBox* sound_box = nullptr;
  std::vector<wxCheckBox*> cue_boxes;
  wxChoice* style_list = nullptr;
  wxChoice* volume_list = nullptr;

  wxCheckBox* drive_box = nullptr;
  wxChoice* drive_mode_list = nullptr;
  wxChoice* drive_voice_list = nullptr;
  wxSpinCtrl* drive_speed_spin = nullptr;
  wxCheckBox* drive_waiting_box = nullptr;
  wxTextCtrl* drive_keys_box = nullptr;

  wxCheckBox* launcher_box = nullptr;
  wxTextCtrl* launcher_about_box = nullptr;
  wxTextCtrl* pc_name_field = nullptr;

  wxCheckBox* voice_input_box = nullptr;
  wxCheckBox* assistant_box = nullptr;
  wxChoice* voice_key_list = nullptr;
  std::vector<wxCheckBox*> modifier_boxes;  // in voice::MODIFIERS order
  wxChoice* key_name_list = nullptr;
  wxChoice* quiet_after_list = nullptr;
  wxChoice* wait_for_speech_list = nullptr;
  wxChoice* model_list = nullptr;
  wxChoice* claude_voice_list = nullptr;
  wxSpinCtrl* assistant_rate_spin = nullptr;
  wxButton* play_sample_button = nullptr;
  wxChoice* fresh_after_list = nullptr;

  std::vector<wxCheckBox*> reader_boxes;
  wxCheckBox* stream_log_box = nullptr;
  wxCheckBox* focus_log_box = nullptr;

  wxButton* save_button = nullptr;
  wxButton* cancel_button = nullptr;

  // The entries of the two voice lists, as (setting, label).
  const std::vector<Choice>& drive_voice_entries() const { return drive_voices_; }
  const std::vector<Choice>& claude_voice_entries() const { return claude_voices_; }

 private:
  std::pair<wxScrolledWindow*, wxBoxSizer*> add_page(const std::string& title);
  wxTextCtrl* about_text(wxWindow* page, const std::string& text, const std::string& name, wxSize size,
                         bool wrap = true);
  void build_general(const SettingsContext& context);
  void build_audio(const SettingsContext& context);
  void build_drive(const std::vector<std::string>& windows_voices);
  void build_phone(const SettingsContext& context);
  void build_voice(const std::vector<std::string>& windows_voices);
  void build_reader();
  void build_troubleshooting();
  void sync_enabled();
  void fit_to_screen();
  void on_save(wxCommandEvent& event);
  void on_style_choice();
  void on_play_sample();
  void close_sample();

  SettingsServices services_;
  std::vector<std::pair<std::string, std::string>> styles_;
  std::function<void(const std::string&)> on_preview_thinking_;
  std::vector<std::string> cue_keys_;
  std::vector<std::string> reader_keys_;
  wxCheckBox* thinking_cue_box_ = nullptr;
  std::vector<Choice> drive_voices_;
  std::vector<Choice> claude_voices_;
  voice::VoiceKey given_key_;
  bool listening_at_open_ = false;
  std::vector<wxScrolledWindow*> pages_;
  std::unique_ptr<SampleSpeaker> sample_speaker_;
  std::optional<std::pair<std::string, int>> sample_choice_;
};

// Opens App settings modally over `parent` and destroys it again: the chosen values after
// Save, or nothing after Cancel, Escape or the close box.
std::optional<SettingsValues> run_settings_dialog(wxWindow* parent, const SettingsValues& given,
                                                  const SettingsContext& context, SettingsServices services = {});

}  // namespace vellora::ui
