#include "ui/dialogs/settings_dialog.h"

#include "ui/wx_text.h"

#include <algorithm>
#include <ctime>

#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "drive/drive_choices.h"
#include "platform/local_time.h"
#include "platform/speech_voices.h"
#include "processes/background_start.h"
#include "projects/remote_names.h"
#include "selfupdate/update_interval.h"
#include "sounds/cues.h"
#include "store/stream_log.h"
#include "ui/access_keys.h"
#include "voice/key_probe.h"
#include "voice/keys.h"
#include "voice/natural_voice.h"
#include "voice/speaker.h"
#include "voice/voice_choices.h"
#include "window_logic/dialogs/app_settings_apply.h"
#include "window_logic/dialogs/settings_pages.h"

namespace vellora::ui {

namespace {

constexpr int BORDER = 8;
constexpr int GROUP_BORDER = 6;
constexpr int COMBINATION_BORDER = 4;

// The accessible name of a control that follows the label `label`.
std::string name_of_label(const std::string& label) {
  std::string name = without_access_key(label);
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name;
}

wxCheckBox* check_box(wxWindow* parent, wxSizer* sizer, const std::string& label, bool ticked, int border = BORDER,
                      int indent = 0, const std::string& name = "") {
  auto* box = new wxCheckBox(parent, wxID_ANY, wx(label));
  box->SetName(wx(name.empty() ? without_access_key(label) : name));
  box->SetValue(ticked);
  if (indent > 0) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(parent->FromDIP(indent));
    row->Add(box, 0, wxALL, border);
    sizer->Add(row);
  } else {
    sizer->Add(box, 0, wxALL, border);
  }
  return box;
}

// A static label and the drop-down list that follows it, named after the label.
wxChoice* choice_list(wxWindow* parent, wxSizer* sizer, const std::string& label, const std::vector<Choice>& choices,
                      std::optional<int> selected, int border = BORDER) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, wx(label)), 0, wxALL, border);
  auto* list = new wxChoice(parent, wxID_ANY);
  for (const Choice& choice : choices) list->Append(wx(choice.label));
  list->SetName(wx(name_of_label(label)));
  list->SetSelection(selected ? *selected : wxNOT_FOUND);
  sizer->Add(list, 0, wxALL, border);
  return list;
}

wxSpinCtrl* spin_box(wxWindow* parent, wxSizer* sizer, const std::string& label, int value) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, wx(label)), 0, wxALL, BORDER);
  auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, -10,
                              10, std::clamp(value, -10, 10));
  spin->SetName(wx(name_of_label(label)));
  sizer->Add(spin, 0, wxALL, BORDER);
  return spin;
}

// The position of an integer-valued choice.
std::optional<int> index_of_number(const std::vector<Choice>& choices, int value) {
  return index_of_value(choices, std::to_string(value));
}

// The value at a list's selection, or nothing when there is none.
std::optional<std::string> selected_value(const wxChoice* list, const std::vector<Choice>& choices) {
  const int at = list->GetSelection();
  if (at < 0 || at >= static_cast<int>(choices.size())) return std::nullopt;
  return choices[static_cast<std::size_t>(at)].value;
}

std::chrono::year_month_day local_today() {
  const std::tm parts = platform::local_time(std::time(nullptr));
  return std::chrono::year_month_day{std::chrono::year(parts.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
}

// The sample player: the program's own speaker for the chosen voice and speed, which never
// fetches the natural voice (a natural voice is only played once it is on disk).
class VoiceSample final : public SampleSpeaker {
 public:
  VoiceSample(const std::string& voice, int rate, bool natural_on_disk) : speaker_(voice, rate, natural_on_disk) {}
  void say(const std::string& text) override { speaker_.say(text); }
  void silence() override { speaker_.silence(); }
  void close() override { speaker_.close(); }

 private:
  voice::Speaker speaker_;
};

bool natural_voice_on_disk() {
  try {
    return voice::natural_voice_downloaded(voice::natural_voice_folder());
  } catch (const std::exception&) {
    return false;
  }
}

SettingsServices with_defaults(SettingsServices services) {
  if (!services.windows_voices) services.windows_voices = platform::installed_voices;
  if (!services.natural_voice_downloaded) services.natural_voice_downloaded = natural_voice_on_disk;
  if (!services.make_speaker) {
    services.make_speaker = [on_disk = services.natural_voice_downloaded](const std::string& voice,
                                                                          int rate) -> std::unique_ptr<SampleSpeaker> {
      return std::make_unique<VoiceSample>(voice, rate, on_disk());
    };
  }
  if (!services.why_unavailable) services.why_unavailable = voice::why_unavailable;
  if (!services.computer_name) services.computer_name = windows_name;
  if (!services.today) services.today = local_today;
  return services;
}

}  // namespace

SettingsDialog::SettingsDialog(wxWindow* parent, const SettingsValues& given, const SettingsContext& context,
                               SettingsServices services)
    : ThemedDialog(parent, wxID_ANY, "App settings", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      values(given), services_(with_defaults(std::move(services))), styles_(context.thinking_styles),
      on_preview_thinking_(context.on_preview_thinking), given_key_(given.voice_key),
      listening_at_open_(given.voice_input || given.assistant_on) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  notebook = new wxNotebook(panel, wxID_ANY);
  notebook->SetName("Settings pages");
  sizer->Add(notebook, 1, wxEXPAND | wxALL, 10);

  const std::vector<std::string> windows_voices = windows_voices_from(services_.windows_voices);
  build_general(context);
  build_audio(context);
  build_drive(windows_voices);
  build_phone(context);
  build_voice(windows_voices);
  if (!values.reader_switches.empty()) build_reader();
  build_troubleshooting();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  save_button = new wxButton(panel, wxID_OK, "&Save");
  cancel_button = new wxButton(panel, wxID_CANCEL, "&Cancel");
  buttons->Add(save_button, 0, wxALL, 5);
  buttons->Add(cancel_button, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND);
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizer(outer);
  save_button->SetDefault();
  SetDefaultItem(save_button);
  SetEscapeId(wxID_CANCEL);

  for (wxCheckBox* box : {sound_box, responses_only_box, drive_box, voice_input_box, assistant_box}) {
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { sync_enabled(); });
  }
  if (thinking_cue_box_) thinking_cue_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { sync_enabled(); });
  voice_key_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { sync_enabled(); });
  style_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_style_choice(); });
  play_sample_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_play_sample(); });
  Bind(wxEVT_BUTTON, &SettingsDialog::on_save, this, wxID_OK);

  sync_enabled();
  fit_to_screen();
  CentreOnParent();
  speak_box->SetFocus();
}

SettingsDialog::~SettingsDialog() { close_sample(); }

std::pair<wxScrolledWindow*, wxBoxSizer*> SettingsDialog::add_page(const std::string& title) {
  // A scrolled window brings a child that takes the focus into view by itself.
  auto* page = new wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL,
                                    wx(title));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  page->SetSizer(sizer);
  notebook->AddPage(page, wx(title));
  pages_.push_back(page);
  return {page, sizer};
}

wxTextCtrl* SettingsDialog::about_text(wxWindow* page, const std::string& text, const std::string& name, wxSize size,
                                       bool wrap) {
  long style = wxTE_MULTILINE | wxTE_READONLY;
  style |= wrap ? wxTE_WORDWRAP : wxTE_DONTWRAP;
  auto* box = new wxTextCtrl(page, wxID_ANY, wx(text), wxDefaultPosition, size, style);
  box->SetName(wx(name));
  return box;
}

void SettingsDialog::build_general(const SettingsContext& context) {
  auto [page, sizer] = add_page("General");
  speak_box = check_box(page, sizer, settings_pages::label(SPEAK_RESPONSES), values.speak_responses);
  responses_only_box = check_box(page, sizer, settings_pages::label(RESPONSES_ONLY), values.responses_only, BORDER, 0,
                                 "Show responses only");
  show_thinking_box = check_box(page, sizer, settings_pages::label(SHOW_THINKING), values.show_thinking, BORDER, 20);
  path_in_title_box = check_box(page, sizer, settings_pages::label(SHOW_PATH_IN_TITLE), values.show_path_in_title);
  theme_list = choice_list(page, sizer, settings_pages::label(THEME), theme_choices(),
                           index_of_value(theme_choices(), values.theme));

  auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Vellora updates");
  wxWindow* box = group->GetStaticBox();
  update_list = choice_list(box, group, settings_pages::label(selfupdate::DAYS), update_period_choices(),
                            selfupdate::index_of(values.update_days), GROUP_BORDER);
  update_status_box = about_text(
      box, update_status(values.update_days, context.update_last_checked, context.update_skipped, services_.today()),
      "Update status", wxSize(-1, 72));
  group->Add(update_status_box, 0, wxEXPAND | wxALL, GROUP_BORDER);
  sizer->Add(group, 0, wxEXPAND | wxALL, BORDER);
}

void SettingsDialog::build_audio(const SettingsContext& context) {
  auto [page, sizer] = add_page("Audio cues");
  sound_box = check_box(page, sizer, settings_pages::label(sounds::SOUND_CUES), values.sound_enabled);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Which cues to play");
  for (const auto& [key, label] : context.cues) {
    const auto state = values.cue_states.find(key);
    const bool on = state == values.cue_states.end() || state->second;
    wxCheckBox* box = check_box(group->GetStaticBox(), group, label, on, GROUP_BORDER, 0, label);
    cue_boxes.push_back(box);
    cue_keys_.push_back(key);
    if (key == "thinking") thinking_cue_box_ = box;
  }
  sizer->Add(group, 0, wxEXPAND | wxALL, BORDER);
  std::vector<Choice> styles;
  for (const auto& [key, label] : styles_) styles.push_back({key, label});
  style_list = choice_list(page, sizer, settings_pages::label(sounds::THINKING_STYLE), styles,
                           values.thinking_style ? index_of_value(styles, *values.thinking_style) : std::nullopt);
  volume_list = choice_list(page, sizer, settings_pages::label(sounds::BACKGROUND_AUDIO), background_choices(),
                            index_of_value(background_choices(), values.background_mode));
}

void SettingsDialog::build_drive(const std::vector<std::string>& windows_voices) {
  auto [page, sizer] = add_page("Self Drive");
  drive_box = check_box(page, sizer, settings_pages::label(selfdrive::FROM_CHAT), values.drive_from_chat);
  drive_box->SetToolTip(
      "On, asking Claude to operate or check an app lets it take the keyboard and mouse, saying every step out "
      "loud. Any key you press pauses it.");
  drive_mode_list = choice_list(page, sizer, settings_pages::label(selfdrive::CHAT_MODE), drive_mode_choices(),
                                index_of_value(drive_mode_choices(), values.drive_mode));
  auto [list, at] =
      with_chosen(drive_voices(windows_voices), values.drive_voice.value_or(selfdrive::SYSTEM_DEFAULT_VOICE));
  drive_voices_ = std::move(list);
  drive_voice_list = choice_list(page, sizer, settings_pages::label(selfdrive::VOICE), drive_voices_, at);
  drive_voice_list->SetToolTip(
      "Self Drive speaks in its own voice, not your screen reader's, so you can tell its announcements from the app "
      "being read to you. Pick one that sounds clearly different from your reader.");
  drive_speed_spin = spin_box(page, sizer, settings_pages::label(selfdrive::SPEED), values.drive_speed);
  drive_speed_spin->SetToolTip("Minus 10 is slowest, 10 is fastest.");
  drive_waiting_box =
      check_box(page, sizer, settings_pages::label(selfdrive::SPEAK_WAITING), values.drive_speak_waiting);
  drive_waiting_box->SetToolTip(
      "On, each action is read out ending in 'Continue?'. Off, the asking cue carries it instead, which is shorter "
      "once you know the sound.");
  sizer->Add(new wxStaticText(page, wxID_ANY, "&Keys while Claude drives:"), 0, wxALL, BORDER);
  drive_keys_box = about_text(page, drive_keys_text(), "Keys while Claude drives", FromDIP(wxSize(420, 110)), false);
  sizer->Add(drive_keys_box, 0, wxEXPAND | wxALL, BORDER);
}

void SettingsDialog::build_phone(const SettingsContext& context) {
  auto [page, sizer] = add_page("Phone");
  const bool has_root = context.projects_root.has_value() && !context.projects_root->empty();
  const std::string about = launcher_explanation(values.launcher_on, has_root);
  launcher_box = check_box(page, sizer, settings_pages::label(PROJECT_LAUNCHER), values.launcher_on);
  launcher_box->SetToolTip(wx(first_paragraph(about)));
  launcher_box->Enable(launcher_box_enabled(values.launcher_on, has_root));
  launcher_about_box = about_text(page, about, "About the Project Launcher", FromDIP(wxSize(420, 150)));
  sizer->Add(launcher_about_box, 0, wxEXPAND | wxALL, BORDER);
  sizer->Add(new wxStaticText(page, wxID_ANY, wx(settings_pages::label(PC_NAME))), 0, wxALL, BORDER);
  pc_name_field = new wxTextCtrl(page, wxID_ANY, wx(pc_name_shown(values.pc_name, services_.computer_name())));
  pc_name_field->SetName("Name of this PC on your phone");
  pc_name_field->SetToolTip(
      "Ends the name of every Remote Control conversation from this PC in the Code list, so two PCs are told "
      "apart. Left empty, it is the name Windows gives this PC. A change applies the next time Remote Control is "
      "turned on.");
  sizer->Add(pc_name_field, 0, wxEXPAND | wxALL, BORDER);
}

void SettingsDialog::build_voice(const std::vector<std::string>& windows_voices) {
  auto [page, sizer] = add_page("Voice");
  voice_input_box = check_box(page, sizer, settings_pages::label(VOICE_INPUT), values.voice_input);
  voice_input_box->SetToolTip(wx(voice_input_about()));
  sizer->Add(about_text(page, voice_input_about(), "About speaking into a window", FromDIP(wxSize(420, 90))), 0, wxALL,
             BORDER);
  assistant_box = check_box(page, sizer, settings_pages::label(BACKGROUND_VOICE), values.assistant_on);
  assistant_box->SetToolTip(wx(assistant_about()));
  sizer->Add(about_text(page, assistant_about(), "About the Voice Assistant", FromDIP(wxSize(420, 90))), 0, wxALL,
             BORDER);

  const voice::VoiceKey& key = values.voice_key;
  voice_key_list = choice_list(page, sizer, settings_pages::label(voice::KIND_SETTING), voice_key_kind_choices(),
                               index_of_value(voice_key_kind_choices(), key.kind).value_or(0));
  voice_key_list->SetToolTip("Change it if another program already uses this key.");
  auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Keys to hold for the combination");
  for (const voice::Modifier& modifier : voice::MODIFIERS) {
    const bool held = std::find(key.mods.begin(), key.mods.end(), modifier.name) != key.mods.end();
    modifier_boxes.push_back(check_box(group->GetStaticBox(), group, modifier.label, held, COMBINATION_BORDER));
  }
  sizer->Add(group, 0, wxEXPAND | wxALL, BORDER);
  std::vector<Choice> names;
  for (const std::string& name : voice::key_names()) names.push_back({name, name});
  auto key_at = index_of_value(names, key.key);
  key_name_list = choice_list(page, sizer, settings_pages::label(voice::KEY_SETTING), names,
                              key_at ? key_at : index_of_value(names, "Space"));

  const auto quiet = quiet_after_choices();
  quiet_after_list = choice_list(page, sizer, settings_pages::label(voice::MIC_QUIET_AFTER), quiet,
                                 index_of_number(quiet, values.mic_quiet_after));
  quiet_after_list->SetToolTip("Choose a longer time if the microphone closes while you pause to think.");
  const auto wait = wait_for_speech_choices();
  wait_for_speech_list = choice_list(page, sizer, settings_pages::label(voice::MIC_WAIT_FOR_SPEECH), wait,
                                     index_of_number(wait, values.mic_wait_for_speech));
  wait_for_speech_list->SetToolTip(
      "Counted from when the microphone opens, so a voice key pressed by mistake does not leave it listening.");
  model_list = choice_list(page, sizer, settings_pages::label(voice::VOICE_MODEL), voice_model_choices(),
                           index_of_value(voice_model_choices(), values.voice_model));

  const std::string given_voice =
      values.assistant_voice.value_or(voice::setting_for(std::string(voice::DEFAULT_VOICE)));
  auto [list, at] = with_chosen(claude_voices(windows_voices), given_voice);
  claude_voices_ = std::move(list);
  claude_voice_list = choice_list(page, sizer, settings_pages::label(voice::ASSISTANT_VOICE), claude_voices_, at);
  claude_voice_list->SetToolTip(wx("Natural voices are downloaded the first time, about " +
                                   std::to_string(voice::DOWNLOAD_MB) +
                                   " megabytes. Windows voices are already on this PC."));
  assistant_rate_spin = spin_box(page, sizer, settings_pages::label(voice::ASSISTANT_RATE), values.assistant_rate);
  assistant_rate_spin->SetToolTip("Minus 10 is slowest, 10 is fastest.");
  play_sample_button = new wxButton(page, wxID_ANY, "Play s&ample");
  play_sample_button->SetToolTip(
      "Hear Claude's voice at this speed. A natural voice takes a few seconds to start the first time.");
  sizer->Add(play_sample_button, 0, wxALL, BORDER);
  const auto fresh = fresh_after_choices();
  fresh_after_list = choice_list(page, sizer, settings_pages::label(voice::ASSISTANT_FRESH_AFTER), fresh,
                                 index_of_number(fresh, values.assistant_fresh_after));
  fresh_after_list->SetToolTip(
      "Your next request after this long without one starts a new conversation. Say \"new conversation\" to start "
      "one at any time.");
}

void SettingsDialog::build_reader() {
  auto [page, sizer] = add_page("Advanced screen reader");
  sizer->Add(about_text(page,
                        "These change how the conversation works with one screen reader. Leave them on unless an "
                        "update to your screen reader makes a line read twice, or not at all.",
                        "About these settings", FromDIP(wxSize(420, 60))),
             0, wxALL, BORDER);
  for (const Setting<bool>* reader : READER_SWITCHES) {
    const auto state = values.reader_switches.find(reader->key);
    if (state == values.reader_switches.end()) continue;
    reader_boxes.push_back(check_box(page, sizer, settings_pages::label(*reader), state->second));
    reader_keys_.push_back(reader->key);
  }
}

void SettingsDialog::build_troubleshooting() {
  auto [page, sizer] = add_page("Troubleshooting");
  stream_log_box = check_box(page, sizer, settings_pages::label(STREAM_LOG), values.stream_log);
  focus_log_box = check_box(page, sizer, settings_pages::label(FOCUS_LOG), values.focus_log);
}

void SettingsDialog::sync_enabled() {
  FormState state;
  state.sound_on = sound_box->GetValue();
  state.has_thinking_cue = thinking_cue_box_ != nullptr;
  state.thinking_cue_on = thinking_cue_box_ && thinking_cue_box_->GetValue();
  state.drive_on = drive_box->GetValue();
  state.responses_only = responses_only_box->GetValue();
  state.voice_input = voice_input_box->GetValue();
  state.assistant_on = assistant_box->GetValue();
  state.combination = selected_value(voice_key_list, voice_key_kind_choices()) == std::string(voice::COMBINATION);
  const Enabled on = enabled_controls(state);
  volume_list->Enable(on.cues);
  for (wxCheckBox* box : cue_boxes) box->Enable(on.cues);
  style_list->Enable(on.thinking_style);
  drive_mode_list->Enable(on.drive_mode);
  show_thinking_box->Enable(on.show_thinking);
  for (wxWindow* control :
       std::initializer_list<wxWindow*>{voice_key_list, model_list, quiet_after_list, wait_for_speech_list}) {
    control->Enable(on.listening);
  }
  for (wxWindow* control :
       std::initializer_list<wxWindow*>{claude_voice_list, assistant_rate_spin, play_sample_button, fresh_after_list}) {
    control->Enable(on.assistant);
  }
  for (wxCheckBox* box : modifier_boxes) box->Enable(on.combination);
  key_name_list->Enable(on.combination);
}

void SettingsDialog::fit_to_screen() {
  for (wxScrolledWindow* page : pages_) {
    page->SetScrollRate(0, 20);
    page->SetMinSize(page->GetSizer()->GetMinSize());
  }
  Fit();
  int display = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
  if (display == wxNOT_FOUND) display = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  if (GetSize().GetHeight() > area.GetHeight()) {
    for (wxScrolledWindow* page : pages_) page->SetMinSize(wxDefaultSize);
    SetSize(GetSize().GetWidth(), area.GetHeight());
    Layout();
  }
}

voice::VoiceKey SettingsDialog::chosen_voice_key() const {
  std::vector<std::string> mods;
  for (std::size_t i = 0; i < modifier_boxes.size(); ++i) {
    if (modifier_boxes[i]->GetValue()) mods.emplace_back(voice::MODIFIERS[i].name);
  }
  std::vector<Choice> names;
  for (const std::string& name : voice::key_names()) names.push_back({name, name});
  return voice::make(selected_value(voice_key_list, voice_key_kind_choices()).value_or(""), mods,
                     selected_value(key_name_list, names).value_or(""));
}

std::string SettingsDialog::voice_key_problem(const voice::VoiceKey& key) const {
  return vellora::voice_key_problem(key, voice_input_box->GetValue(), assistant_box->GetValue(), listening_at_open_,
                                    given_key_, services_.why_unavailable);
}

void SettingsDialog::on_save(wxCommandEvent& event) {
  const voice::VoiceKey key = chosen_voice_key();
  const std::string problem = voice_key_problem(key);
  if (!problem.empty()) {
    wxMessageBox(wx(problem), "Voice key", wxCENTRE | wxOK | wxICON_WARNING, this);
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) {
      if (notebook->GetPageText(i) == "Voice") notebook->SetSelection(i);
    }
    voice_key_list->SetFocus();
    return;
  }
  SettingsValues out = values;
  out.sound_enabled = sound_box->GetValue();
  out.speak_responses = speak_box->GetValue();
  out.responses_only = responses_only_box->GetValue();
  out.show_thinking = show_thinking_box->GetValue();
  out.stream_log = stream_log_box->GetValue();
  out.focus_log = focus_log_box->GetValue();
  out.show_path_in_title = path_in_title_box->GetValue();
  out.drive_from_chat = drive_box->GetValue();
  out.drive_speak_waiting = drive_waiting_box->GetValue();
  out.launcher_on = launcher_box->GetValue();
  out.assistant_on = assistant_box->GetValue();
  out.voice_input = voice_input_box->GetValue();
  out.background_mode = selected_value(volume_list, background_choices()).value_or(out.background_mode);
  out.theme = selected_value(theme_list, theme_choices()).value_or(out.theme);
  out.drive_mode = selected_value(drive_mode_list, drive_mode_choices()).value_or(out.drive_mode);
  out.voice_model = selected_value(model_list, voice_model_choices()).value_or(out.voice_model);
  auto number_at = [](const wxChoice* list, const std::vector<Choice>& choices, int keep) {
    const auto value = selected_value(list, choices);
    return value ? std::stoi(*value) : keep;
  };
  out.assistant_fresh_after = number_at(fresh_after_list, fresh_after_choices(), out.assistant_fresh_after);
  out.mic_quiet_after = number_at(quiet_after_list, quiet_after_choices(), out.mic_quiet_after);
  out.mic_wait_for_speech = number_at(wait_for_speech_list, wait_for_speech_choices(), out.mic_wait_for_speech);
  out.update_days = selfupdate::from_index(update_list->GetSelection());
  const auto drive_voice = selected_value(drive_voice_list, drive_voices_);
  out.drive_voice.reset();
  if (drive_voice && *drive_voice != selfdrive::SYSTEM_DEFAULT_VOICE) out.drive_voice = drive_voice;
  out.drive_speed = drive_speed_spin->GetValue();
  out.assistant_rate = assistant_rate_spin->GetValue();
  out.pc_name = pc_name_returned(utf8(pc_name_field->GetValue()), services_.computer_name());
  if (const auto setting = selected_value(claude_voice_list, claude_voices_)) out.assistant_voice = setting;
  out.voice_key = key;
  out.cue_states.clear();
  for (std::size_t i = 0; i < cue_boxes.size(); ++i) out.cue_states[cue_keys_[i]] = cue_boxes[i]->GetValue();
  out.reader_switches.clear();
  for (std::size_t i = 0; i < reader_boxes.size(); ++i)
    out.reader_switches[reader_keys_[i]] = reader_boxes[i]->GetValue();
  const int style = style_list->GetSelection();
  if (style >= 0 && style < static_cast<int>(styles_.size()))
    out.thinking_style = styles_[static_cast<std::size_t>(style)].first;
  values = std::move(out);
  event.Skip();  // the standard OK handling ends the modal loop
}

void SettingsDialog::on_style_choice() {
  const int at = style_list->GetSelection();
  if (on_preview_thinking_ && at >= 0 && at < static_cast<int>(styles_.size())) {
    on_preview_thinking_(styles_[static_cast<std::size_t>(at)].first);
  }
}

void SettingsDialog::on_play_sample() {
  const auto setting = selected_value(claude_voice_list, claude_voices_);
  if (!setting) return;
  const int rate = assistant_rate_spin->GetValue();
  if (voice::voice_from_setting(*setting) && !services_.natural_voice_downloaded()) {
    wxMessageBox(NOT_DOWNLOADED, "Play sample", wxCENTRE | wxOK | wxICON_INFORMATION, this);
    return;
  }
  const std::pair<std::string, int> choice{*setting, rate};
  if (!sample_speaker_ || sample_choice_ != choice) {
    close_sample();
    if (!services_.make_speaker) return;
    sample_speaker_ = services_.make_speaker(*setting, rate);
    sample_choice_ = choice;
  } else {
    sample_speaker_->silence();
  }
  if (sample_speaker_) sample_speaker_->say(SAMPLE_TEXT);
}

void SettingsDialog::close_sample() {
  if (sample_speaker_) sample_speaker_->close();
  sample_speaker_.reset();
  sample_choice_.reset();
}

std::optional<SettingsValues> run_settings_dialog(wxWindow* parent, const SettingsValues& given,
                                                  const SettingsContext& context, SettingsServices services) {
  SettingsDialog dialog(parent, given, context, std::move(services));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.values;
}

}  // namespace vellora::ui
