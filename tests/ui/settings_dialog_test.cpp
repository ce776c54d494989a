// The App settings dialog as a real modal window over a real settings file: what each page
// shows, what Save returns and the window then stores, the voice key check, the samples
// and previews, and Cancel leaving everything as it was.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "drive/drive_choices.h"
#include "platform/sound_output.h"
#include "platform/workers.h"
#include "sounds/cues.h"
#include "store/focus_log.h"
#include "store/setting.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "store/stream_log.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/gui_util.h"
#include "ui/main_window/native_transcript.h"
#include "ui/modal_answer.h"
#include "voice/voice_choices.h"
#include "window_logic/dialogs/app_settings_apply.h"

using namespace vellora;
using namespace vellora::ui;
using nlohmann::json;

using vellora::test::click;

namespace {

constexpr const char* COMPUTER = "DESKTOP-TEST";

// Answers App settings from inside its modal loop with `act`, and every message box at once
// with OK, keeping its caption and text.
class Answer : public wxModalDialogHook {
 public:
  explicit Answer(std::function<void(SettingsDialog&)> act) : act_(std::move(act)) { Register(); }
  ~Answer() override { Unregister(); }
  std::vector<std::pair<std::string, std::string>> boxes;  // (caption, text)

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
      boxes.emplace_back(box->GetCaption().utf8_string(), box->GetMessage().utf8_string());
      return wxID_OK;
    }
    auto* settings = dynamic_cast<SettingsDialog*>(dialog);
    if (settings) {
      settings->CallAfter([this, settings] { settings->CallAfter([this, settings] { act_(*settings); }); });
    }
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void(SettingsDialog&)> act_;
};

void tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(on ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(event);
}

void choose(wxChoice* list, const std::string& label) {
  const int at = label.empty() ? wxNOT_FOUND : list->FindString(wxString::FromUTF8(label), true);
  ASSERT_TRUE(label.empty() || at != wxNOT_FOUND) << label;
  list->SetSelection(at);
  wxCommandEvent event(wxEVT_CHOICE, list->GetId());
  event.SetEventObject(list);
  event.SetInt(at);
  list->GetEventHandler()->ProcessEvent(event);
}

std::string shown(const wxChoice* list) { return list->GetStringSelection().utf8_string(); }
std::string text(const wxTextCtrl* box) { return box->GetValue().utf8_string(); }

std::vector<std::string> tab_titles(const SettingsDialog& dialog) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < dialog.notebook->GetPageCount(); ++i) {
    titles.push_back(dialog.notebook->GetPageText(i).utf8_string());
  }
  return titles;
}

// A sample speaker that writes down what it is asked.
struct SpeakerLog {
  std::vector<std::string> lines;
  int made = 0;
};
class RecordingSpeaker : public SampleSpeaker {
 public:
  RecordingSpeaker(SpeakerLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void say(const std::string& text) override { log_.lines.push_back(name_ + " say " + text); }
  void silence() override { log_.lines.push_back(name_ + " silence"); }
  void close() override { log_.lines.push_back(name_ + " close"); }

 private:
  SpeakerLog& log_;
  std::string name_;
};

// The window's side of App settings, as a project window builds it from the settings file:
// what it hands the dialog and how it stores what Save returns.
struct QuietWindow : SettingsWindow {
  void say(const std::string&) override {}
  void notify(const std::string&, const std::string&) override {}
  void show_responses_only(bool) override {}
  void show_thinking(bool) override {}
  void report_focus_to_log(bool) override {}
  void refresh_title() override {}
  void repaint_theme(const std::string&) override {}
  std::function<void(std::function<void()>)> poster() override {
    return [](std::function<void()>) {};
  }
};

struct WindowSide {
  explicit WindowSide(const std::filesystem::path& base)
      : cues(output, [base]() -> std::optional<std::string> { return (base / "cues").string(); }),
        stream(StreamLogOptions{(base / "stream.jsonl").string(), read(STREAM_LOG)}),
        focus(read(FOCUS_LOG), (base / "focus.jsonl").string()), speak(read(SPEAK_RESPONSES)),
        responses_only(read(RESPONSES_ONLY)), show_thinking(read(SHOW_THINKING)),
        apply(window, DisplaySwitches{speak, responses_only, show_thinking}, cues, stream, focus,
              background_switches()) {
    cues.follow_saved_settings([] { return settings_stamp(); }, [] { return read_settings(); },
                               [](const std::string& key, const json& value) { save_setting(key, value); });
    apply.show_path_in_title = read(SHOW_PATH_IN_TITLE);
    apply.theme_choice = settings_values(read_settings(), {}).theme;
  }
  ~WindowSide() {
    focus.close();
    stream.close();
    platform::workers::wait_all(std::chrono::seconds(10));
  }
  platform::RecordingSoundOutput output;
  sounds::CuePlayer cues;
  StreamLog stream;
  FocusLog focus;
  QuietWindow window;
  bool speak, responses_only, show_thinking;
  AppSettingsApply apply;
};

class SettingsDialogTest : public vellora::testing::WorkingFolderTest {
 protected:
  // What the window hands the dialog, from the file as it is now.
  struct Opened {
    SettingsValues values;
    SettingsContext context;
  };
  Opened input_from_store() {
    side_ = std::make_unique<WindowSide>(base_);
    return {side_->apply.dialog_values(), side_->apply.dialog_context()};
  }
  // Stores what Save returned as the window does.
  void store(const SettingsValues& values) {
    ASSERT_TRUE(side_);
    side_->apply.apply(values);
  }
  void TearDown() override {
    side_.reset();
    WorkingFolderTest::TearDown();
  }
  std::unique_ptr<WindowSide> side_;

  SettingsServices services() {
    SettingsServices s;
    s.computer_name = [] { return std::string(COMPUTER); };
    s.windows_voices = [] { return std::vector<std::string>{"Microsoft David", "Microsoft Zira"}; };
    s.today = [] {
      return std::chrono::year_month_day{std::chrono::year(2026), std::chrono::December, std::chrono::day(21)};
    };
    s.why_unavailable = [this](const voice::VoiceKey& key) {
      ++windows_asked;
      if (!key.problem().empty()) return key.problem();
      return key == held_elsewhere ? voice::taken_message(key, voice::HOTKEY_ALREADY_REGISTERED) : std::string();
    };
    s.natural_voice_downloaded = [this] { return natural_downloaded; };
    s.make_speaker = [this](const std::string& voice, int rate) -> std::unique_ptr<SampleSpeaker> {
      ++speakers.made;
      return std::make_unique<RecordingSpeaker>(speakers, voice + "@" + std::to_string(rate));
    };
    return s;
  }

  // Opens the dialog on `input`, runs `act` inside its loop and answers its result.
  int run(SettingsDialog& dialog, const std::function<void(SettingsDialog&)>& act) {
    Answer answer(act);
    const int result = dialog.ShowModal();
    boxes = answer.boxes;
    return result;
  }

  int windows_asked = 0;
  voice::VoiceKey held_elsewhere = voice::make("combination", {"ctrl", "alt"}, "H");
  bool natural_downloaded = false;
  SpeakerLog speakers;
  std::vector<std::pair<std::string, std::string>> boxes;
};

}  // namespace

TEST_F(SettingsDialogTest, AFreshSettingsFileShowsEveryDefaultAndSaveStoresThem) {
  const Opened input = input_from_store();
  SettingsDialog dialog(nullptr, input.values, input.context, services());
  EXPECT_EQ(dialog.GetTitle(), "App settings");
  EXPECT_EQ(dialog.notebook->GetName(), "Settings pages");
  EXPECT_EQ(tab_titles(dialog), (std::vector<std::string>{"General", "Audio cues", "Self Drive", "Phone", "Voice",
                                                          "Advanced screen reader", "Troubleshooting"}));
  const int result = run(dialog, [&](SettingsDialog& d) {
    EXPECT_TRUE(test::pump_until([&] { return wxWindow::FindFocus() == d.speak_box; }, 5));
    // General
    EXPECT_TRUE(d.speak_box->GetValue());
    EXPECT_EQ(d.speak_box->GetName(), "Speak each reply aloud through your screen reader");
    EXPECT_TRUE(d.responses_only_box->GetValue());
    EXPECT_EQ(d.responses_only_box->GetName(), "Show responses only");
    EXPECT_TRUE(d.show_thinking_box->GetValue());
    EXPECT_TRUE(d.show_thinking_box->IsEnabled());
    EXPECT_FALSE(d.path_in_title_box->GetValue());
    EXPECT_EQ(shown(d.theme_list), "Follow Windows");
    EXPECT_EQ(d.theme_list->GetName(), "Colour theme");
    EXPECT_EQ(shown(d.update_list), "Once a day");
    EXPECT_EQ(d.update_list->GetName(), "Look for a new version of Vellora");
    EXPECT_EQ(text(d.update_status_box),
              "Vellora looks for a new version once a day. It has not looked yet. Press F12, or choose Check for "
              "Vellora updates on the Help menu, to look now, whatever this is set to.");
    EXPECT_EQ(d.update_status_box->GetName(), "Update status");
    // Audio cues
    EXPECT_TRUE(d.sound_box->GetValue());
    ASSERT_EQ(d.cue_boxes.size(), 15u);
    for (wxCheckBox* box : d.cue_boxes) EXPECT_TRUE(box->GetValue() && box->IsEnabled());
    EXPECT_EQ(d.cue_boxes.front()->GetLabel(), wxString::FromUTF8(sounds::CUES_IN_ORDER.front().second));
    EXPECT_EQ(d.style_list->GetSelection(), 0);
    EXPECT_EQ(d.style_list->GetName(), "Thinking cue style");
    EXPECT_EQ(shown(d.volume_list), "Half volume");
    // Self Drive
    EXPECT_TRUE(d.drive_box->GetValue());
    EXPECT_EQ(shown(d.drive_mode_list), "Speak each step, ask only before anything permanent");
    EXPECT_EQ(shown(d.drive_voice_list), "System default");
    EXPECT_EQ(d.drive_voice_list->GetCount(), 3u);
    EXPECT_EQ(d.drive_speed_spin->GetValue(), 3);
    EXPECT_EQ(d.drive_speed_spin->GetName(), "Self Drive's speed");
    EXPECT_TRUE(d.drive_waiting_box->GetValue());
    EXPECT_EQ(d.drive_keys_box->GetNumberOfLines(), 5);
    // Phone
    EXPECT_FALSE(d.launcher_box->GetValue());
    EXPECT_FALSE(d.launcher_box->IsEnabled());
    EXPECT_EQ(
        text(d.launcher_about_box).rfind("The Project Launcher is unavailable until you set a projects folder.", 0),
        0u);
    EXPECT_EQ(text(d.pc_name_field), COMPUTER);
    // Voice
    EXPECT_TRUE(d.voice_input_box->GetValue());
    EXPECT_FALSE(d.assistant_box->GetValue());
    EXPECT_EQ(shown(d.voice_key_list), "Double tap Control");
    std::vector<bool> mods;
    for (wxCheckBox* box : d.modifier_boxes) mods.push_back(box->GetValue());
    EXPECT_EQ(mods, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(shown(d.key_name_list), "Space");
    EXPECT_FALSE(d.key_name_list->IsEnabled());
    EXPECT_EQ(shown(d.quiet_after_list), "3 seconds");
    EXPECT_EQ(shown(d.wait_for_speech_list), "5 seconds");
    EXPECT_EQ(shown(d.model_list), "Faster (about 140 megabytes)");
    EXPECT_EQ(shown(d.claude_voice_list), "Heart, American female, natural voice");
    EXPECT_EQ(d.claude_voice_list->GetCount(), 28u + 1 + 2);
    EXPECT_FALSE(d.claude_voice_list->IsEnabled());
    EXPECT_EQ(d.assistant_rate_spin->GetValue(), 0);
    EXPECT_EQ(shown(d.fresh_after_list), "30 minutes");
    EXPECT_EQ(d.fresh_after_list->GetName(), "Start a new conversation after a quiet spell of");
    // Advanced screen reader and Troubleshooting
    ASSERT_EQ(d.reader_boxes.size(), 2u);
    EXPECT_TRUE(d.reader_boxes[0]->GetValue() && d.reader_boxes[1]->GetValue());
    EXPECT_EQ(d.reader_boxes[0]->GetName(),
              "When Narrator is running, let it read caret moves in the conversation by itself");
    EXPECT_FALSE(d.stream_log_box->GetValue());
    EXPECT_FALSE(d.focus_log_box->GetValue());
    click(d.save_button);
  });
  ASSERT_EQ(result, wxID_OK);
  EXPECT_TRUE(boxes.empty());
  store(dialog.values);
  const SettingsValues& v = dialog.values;
  EXPECT_EQ(v.pc_name, "");  // the computer's own name is stored as empty, to follow it
  EXPECT_EQ(v.assistant_voice, "kokoro:af_heart");
  EXPECT_FALSE(v.drive_voice);
  EXPECT_EQ(v.voice_key, voice::DEFAULT);
  EXPECT_EQ(v.update_days, 1);
  EXPECT_EQ(load_setting("selfdrive_voice"), "System default");
  EXPECT_EQ(load_setting("background_audio"), "half");
  EXPECT_EQ(load_setting("voice_key_mods"), json::array({"ctrl", "shift"}));
  EXPECT_EQ(load_setting("cue_enabled").size(), 15u);
  EXPECT_EQ(load_setting("entry_line"), true);
}

TEST_F(SettingsDialogTest, SavedValuesAreShownAndChangedControlsComeBack) {
  const std::vector<std::pair<std::string, json>> saved = {
      {"theme", "dark"},
      {"app_update_days", "7"},
      {"background_audio", "loud"},
      {"responses_only", false},
      {"cue_enabled", {{"thinking", false}}},
      {"thinking_style", "bogus"},
      {"selfdrive_voice", "Old voice"},
      {"selfdrive_speed", -4},
      {"selfdrive_chat_mode", "unattended"},
      {"voice_mic_quiet_after", 8},
      {"voice_mic_wait_for_speech", 3},
      {"voice_assistant_fresh_after", 120},
      {"voice_assistant_voice", "windows"},
      {"voice_assistant_rate", 2.9},
      {"voice_model", "small.en"},
      {"voice_key", "combination"},
      {"voice_key_mods", {"win", "alt"}},
      {"voice_key_name", "K"},
      {"pc_name", "Study"},
      {"projects_root", "/home/me/ClaudeProjects"},
      {"project_launcher", true},
      {"focus_log", true},
      {"entry_line", false},
  };
  for (const auto& [key, value] : saved) save_setting(key, value);
  const Opened input = input_from_store();
  SettingsDialog dialog(nullptr, input.values, input.context, services());
  const int result = run(dialog, [&](SettingsDialog& d) {
    EXPECT_EQ(shown(d.theme_list), "Dark");
    EXPECT_EQ(shown(d.update_list), "Once a week");
    EXPECT_EQ(shown(d.volume_list), "Half volume");
    EXPECT_FALSE(d.show_thinking_box->IsEnabled());
    EXPECT_FALSE(d.style_list->IsEnabled());  // the thinking cue is off
    EXPECT_EQ(d.style_list->GetSelection(), 0);
    EXPECT_EQ(shown(d.drive_voice_list), "Old voice");
    EXPECT_EQ(d.drive_voice_list->GetSelection(), 3);
    EXPECT_EQ(d.drive_speed_spin->GetValue(), -4);
    EXPECT_EQ(shown(d.drive_mode_list), "Unattended, never ask");
    EXPECT_EQ(shown(d.quiet_after_list), "8 seconds");
    EXPECT_EQ(shown(d.wait_for_speech_list), "5 seconds");
    EXPECT_EQ(shown(d.fresh_after_list), "2 hours");
    EXPECT_EQ(shown(d.claude_voice_list), "Windows default voice");
    EXPECT_EQ(d.assistant_rate_spin->GetValue(), 2);
    EXPECT_EQ(shown(d.model_list), "More accurate but slower (about 480 megabytes)");
    EXPECT_EQ(shown(d.voice_key_list), "A key combination");
    std::vector<bool> mods;
    for (wxCheckBox* box : d.modifier_boxes) mods.push_back(box->GetValue());
    EXPECT_EQ(mods, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(shown(d.key_name_list), "K");
    EXPECT_TRUE(d.key_name_list->IsEnabled());
    EXPECT_EQ(text(d.pc_name_field), "Study");
    EXPECT_TRUE(d.launcher_box->GetValue() && d.launcher_box->IsEnabled());
    EXPECT_EQ(text(d.launcher_about_box), voice::LAUNCHER_ABOUT);
    EXPECT_TRUE(d.focus_log_box->GetValue());
    EXPECT_FALSE(d.reader_boxes[1]->GetValue());

    tick(d.speak_box, false);
    choose(d.theme_list, "Light");
    choose(d.update_list, "Only when I ask");
    choose(d.volume_list, "Silent (no cues)");
    tick(d.cue_boxes.front(), false);
    choose(d.style_list, sounds::THINKING_STYLES.back().second);
    choose(d.drive_voice_list, "System default");
    d.drive_speed_spin->SetValue(7);
    choose(d.quiet_after_list, "Never, only the voice key");
    choose(d.claude_voice_list, "Microsoft Zira");
    d.assistant_rate_spin->SetValue(-10);
    // Modifiers ticked out of order come back in written order.
    for (wxCheckBox* box : d.modifier_boxes) tick(box, false);
    tick(d.modifier_boxes[3], true);
    tick(d.modifier_boxes[0], true);
    choose(d.key_name_list, "Page down");
    d.pc_name_field->SetValue("  " + std::string(COMPUTER) + "  ");
    tick(d.reader_boxes[1], true);
    tick(d.stream_log_box, true);
    click(d.save_button);
  });
  ASSERT_EQ(result, wxID_OK);
  EXPECT_TRUE(boxes.empty());
  const SettingsValues& v = dialog.values;
  EXPECT_EQ(v.voice_key, (voice::VoiceKey{"combination", {"ctrl", "shift"}, "Page down"}));
  EXPECT_EQ(windows_asked, 1);  // the key changed
  EXPECT_EQ(v.pc_name, "");
  EXPECT_FALSE(v.drive_voice);
  EXPECT_EQ(v.drive_speed, 7);
  EXPECT_EQ(v.assistant_voice, "Microsoft Zira");
  EXPECT_EQ(v.assistant_rate, -10);
  EXPECT_EQ(v.thinking_style, sounds::THINKING_STYLES.back().first);
  store(v);
  const std::vector<std::pair<std::string, json>> expected = {
      {"speak_responses", false},
      {"theme", "light"},
      {"app_update_days", 0},
      {"background_audio", "silent"},
      {"selfdrive_voice", "System default"},
      {"selfdrive_speed", 7},
      {"selfdrive_chat_mode", "unattended"},
      {"voice_mic_quiet_after", 0},
      {"voice_mic_wait_for_speech", 5},
      {"voice_assistant_fresh_after", 120},
      {"voice_assistant_voice", "Microsoft Zira"},
      {"voice_assistant_rate", -10},
      {"voice_model", "small.en"},
      {"voice_key", "combination"},
      {"voice_key_mods", {"ctrl", "shift"}},
      {"voice_key_name", "Page down"},
      {"pc_name", ""},
      {"project_launcher", true},
      {"entry_line", true},
      {"stream_log", true},
      {"focus_log", true},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(load_setting(key), value) << key;
  EXPECT_EQ(load_setting("cue_enabled").at(sounds::CUES_IN_ORDER.front().first), false);
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxChangeNothing) {
  save_setting("theme", "dark");
  const auto before = read_settings();
  struct Case {
    const char* name;
    std::function<void(SettingsDialog&)> close;
  };
  const std::vector<Case> cases = {
      {"Cancel", [](SettingsDialog& d) { click(d.cancel_button); }},
      {"Escape", [](SettingsDialog& d) { test::press_key(&d, WXK_ESCAPE); }},
      {"close box", [](SettingsDialog& d) { d.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened input = input_from_store();
    SettingsDialog dialog(nullptr, input.values, input.context, services());
    const int result = run(dialog, [&](SettingsDialog& d) {
      tick(d.speak_box, false);
      choose(d.theme_list, "Light");
      tick(d.assistant_box, true);
      choose(d.voice_key_list, "A key combination");
      d.pc_name_field->SetValue("Other");
      c.close(d);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    const SettingsValues v = dialog.values;
    const SettingsValues& opened = input.values;
    EXPECT_EQ(v.theme, opened.theme);
    EXPECT_EQ(v.speak_responses, opened.speak_responses);
    EXPECT_EQ(v.assistant_on, opened.assistant_on);
    EXPECT_EQ(v.voice_key, opened.voice_key);
    EXPECT_EQ(v.pc_name, opened.pc_name);
    EXPECT_EQ(read_settings(), before);
  }
}

TEST_F(SettingsDialogTest, TheEntryAnswersTheChosenValuesOnlyAfterSave) {
  {
    Answer answer([](SettingsDialog& d) { click(d.cancel_button); });
    const Opened input = input_from_store();
    EXPECT_FALSE(run_settings_dialog(nullptr, input.values, input.context, services()));
  }
  Answer answer([](SettingsDialog& d) {
    choose(d.theme_list, "Dark");
    click(d.save_button);
  });
  const Opened input = input_from_store();
  const auto chosen = run_settings_dialog(nullptr, input.values, input.context, services());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->theme, "dark");
}

TEST_F(SettingsDialogTest, ADialogTallerThanTheScreenIsCappedToItsWorkArea) {
  Opened input = input_from_store();
  for (int i = 0; i < 80; ++i)
    input.context.cues.emplace_back("extra" + std::to_string(i), "Extra cue " + std::to_string(i));
  SettingsDialog dialog(nullptr, input.values, input.context, services());
  const wxRect area = wxDisplay(0u).GetClientArea();
  EXPECT_EQ(dialog.GetSize().GetHeight(), area.GetHeight());
  run(dialog, [&](SettingsDialog& d) {
    d.notebook->SetSelection(1);
    auto* page = dynamic_cast<wxScrolledWindow*>(d.notebook->GetPage(1));
    ASSERT_NE(page, nullptr);
    test::pump();
    EXPECT_GT(page->GetVirtualSize().GetHeight(), page->GetClientSize().GetHeight());
    // Focusing a control below the fold scrolls it into view.
    d.cue_boxes.back()->SetFocus();
    EXPECT_TRUE(test::pump_until(
        [&] {
          const wxRect box = d.cue_boxes.back()->GetScreenRect();
          const wxRect view = page->GetScreenRect();
          return view.Contains(box);
        },
        5));
    click(d.cancel_button);
  });
}

TEST_F(SettingsDialogTest, TheVoiceKeyCheckRefusesSaveWithItsSentence) {
  const voice::VoiceKey saved_combo = voice::make("combination", {"ctrl", "alt"}, "V");
  struct Case {
    const char* name;
    bool voice_input, assistant;                  // as opened
    std::function<void(SettingsDialog&)> change;  // before Save
    std::string refused;                          // the sentence, or empty when Save passes
    int asked;
  };
  const std::string taken = voice::taken_message(held_elsewhere, voice::HOTKEY_ALREADY_REGISTERED);
  auto set_combination = [](SettingsDialog& d, std::vector<int> mods, const std::string& key) {
    choose(d.voice_key_list, "A key combination");
    for (std::size_t i = 0; i < d.modifier_boxes.size(); ++i) {
      tick(d.modifier_boxes[i], std::find(mods.begin(), mods.end(), static_cast<int>(i)) != mods.end());
    }
    choose(d.key_name_list, key);
  };
  const std::vector<Case> cases = {
      {"nothing listens, Shift alone passes", false, false, [&](SettingsDialog& d) { set_combination(d, {3}, "F5"); },
       "", 0},
      {"listening, unchanged key is not asked about", true, false, [](SettingsDialog&) {}, "", 0},
      {"listening, a key held elsewhere", false, true,
       [&](SettingsDialog& d) {
         set_combination(d, {0, 1}, "H");
       },
       taken, 1},
      {"listening, Shift alone", true, false, [&](SettingsDialog& d) { set_combination(d, {3}, "F5"); },
       voice::NO_STRONG_MODIFIER_PROBLEM, 1},
      {"switched on with the saved key", false, false, [](SettingsDialog& d) { tick(d.voice_input_box, true); }, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows_asked = 0;
    Opened input = input_from_store();
    input.values.voice_key = saved_combo;
    input.values.voice_input = c.voice_input;
    input.values.assistant_on = c.assistant;
    SettingsDialog dialog(nullptr, input.values, input.context, services());
    bool refused_state_checked = false;
    const int result = run(dialog, [&](SettingsDialog& d) {
      c.change(d);
      d.notebook->SetSelection(0);
      const voice::VoiceKey before = d.values.voice_key;
      click(d.save_button);
      if (!c.refused.empty()) {
        // Still open, on the Voice tab, the key list focused, nothing assigned.
        EXPECT_EQ(d.notebook->GetPageText(static_cast<std::size_t>(d.notebook->GetSelection())), "Voice");
        EXPECT_TRUE(test::pump_until([&] { return wxWindow::FindFocus() == d.voice_key_list; }, 5));
        EXPECT_EQ(d.values.voice_key, before);
        EXPECT_TRUE(d.IsModal());
        refused_state_checked = true;
        click(d.cancel_button);
      }
    });
    EXPECT_EQ(windows_asked, c.asked);
    if (c.refused.empty()) {
      EXPECT_EQ(result, wxID_OK);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(result, wxID_CANCEL);
      EXPECT_TRUE(refused_state_checked);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], (std::pair<std::string, std::string>{"Voice key", c.refused}));
    }
  }
}

TEST_F(SettingsDialogTest, EnablingFollowsTheControlsAsTheyChange) {
  Opened input = input_from_store();
  input.values.voice_input = false;
  SettingsDialog dialog(nullptr, input.values, input.context, services());
  auto voice_controls = [](SettingsDialog& d) {
    return std::vector<wxWindow*>{d.voice_key_list, d.model_list, d.quiet_after_list, d.wait_for_speech_list};
  };
  auto claude_controls = [](SettingsDialog& d) {
    return std::vector<wxWindow*>{d.claude_voice_list, d.assistant_rate_spin, d.play_sample_button, d.fresh_after_list};
  };
  auto all = [](const std::vector<wxWindow*>& controls, bool on) {
    return std::all_of(controls.begin(), controls.end(), [on](wxWindow* w) { return w->IsEnabled() == on; });
  };
  run(dialog, [&](SettingsDialog& d) {
    EXPECT_TRUE(all(voice_controls(d), false));
    EXPECT_TRUE(all(claude_controls(d), false));
    EXPECT_FALSE(d.key_name_list->IsEnabled());
    tick(d.assistant_box, true);
    EXPECT_TRUE(all(voice_controls(d), true));
    EXPECT_TRUE(all(claude_controls(d), true));
    tick(d.assistant_box, false);
    tick(d.voice_input_box, true);
    EXPECT_TRUE(all(voice_controls(d), true));
    EXPECT_TRUE(all(claude_controls(d), false));
    choose(d.voice_key_list, "Double tap Shift");
    EXPECT_FALSE(d.modifier_boxes[0]->IsEnabled());
    EXPECT_FALSE(d.key_name_list->IsEnabled());
    choose(d.voice_key_list, "A key combination");
    EXPECT_TRUE(d.modifier_boxes[0]->IsEnabled());
    EXPECT_TRUE(d.key_name_list->IsEnabled());

    tick(d.sound_box, false);
    EXPECT_FALSE(d.volume_list->IsEnabled());
    EXPECT_FALSE(d.style_list->IsEnabled());
    for (wxCheckBox* box : d.cue_boxes) EXPECT_FALSE(box->IsEnabled());
    wxCheckBox* thinking = nullptr;
    for (std::size_t i = 0; i < sounds::CUES_IN_ORDER.size(); ++i) {
      if (sounds::CUES_IN_ORDER[i].first == "thinking") thinking = d.cue_boxes[i];
    }
    ASSERT_NE(thinking, nullptr);
    tick(thinking, false);
    tick(d.sound_box, true);
    EXPECT_TRUE(d.volume_list->IsEnabled());
    EXPECT_FALSE(d.style_list->IsEnabled());
    tick(thinking, true);
    EXPECT_TRUE(d.style_list->IsEnabled());

    tick(d.drive_box, false);
    EXPECT_FALSE(d.drive_mode_list->IsEnabled());
    EXPECT_TRUE(d.drive_voice_list->IsEnabled() && d.drive_speed_spin->IsEnabled() && d.drive_keys_box->IsEnabled());
    tick(d.responses_only_box, false);
    EXPECT_FALSE(d.show_thinking_box->IsEnabled());

    // A double tap still returns the combination shown.
    tick(d.modifier_boxes[2], true);
    choose(d.voice_key_list, "Double tap Shift");
    EXPECT_EQ(d.chosen_voice_key(), (voice::VoiceKey{"double_shift", {"ctrl", "win", "shift"}, "Space"}));
    click(d.cancel_button);
  });
}

TEST_F(SettingsDialogTest, SamplesOfClaudesVoiceAndPreviewsOfThinkingStyles) {
  Opened input = input_from_store();
  input.values.assistant_on = true;
  std::vector<std::string> previews;
  input.context.on_preview_thinking = [&](const std::string& style) { previews.push_back(style); };
  {
    SettingsDialog dialog(nullptr, input.values, input.context, services());
    run(dialog, [&](SettingsDialog& d) {
      // A natural voice before its download plays nothing.
      click(d.play_sample_button);
      EXPECT_EQ(speakers.made, 0);
      choose(d.claude_voice_list, "Windows default voice");
      d.assistant_rate_spin->SetValue(4);
      click(d.play_sample_button);
      click(d.play_sample_button);
      d.assistant_rate_spin->SetValue(5);
      click(d.play_sample_button);
      for (const auto& [key, label] : sounds::THINKING_STYLES) choose(d.style_list, label);
      // Cancelling while the sample plays stops it, with the dialog's end.
      click(d.cancel_button);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::pair<std::string, std::string>{"Play sample", NOT_DOWNLOADED}));
  }
  const std::string sample = SAMPLE_TEXT;
  EXPECT_EQ(speakers.made, 2);
  EXPECT_EQ(speakers.lines,
            (std::vector<std::string>{"windows@4 say " + sample, "windows@4 silence", "windows@4 say " + sample,
                                      "windows@4 close", "windows@5 say " + sample, "windows@5 close"}));
  std::vector<std::string> styles;
  for (const auto& [key, label] : sounds::THINKING_STYLES) styles.push_back(key);
  // The first style was already selected: choosing it again still plays it.
  EXPECT_EQ(previews, styles);

  natural_downloaded = true;
  speakers = {};
  SettingsDialog dialog(nullptr, input.values, input.context, services());
  run(dialog, [&](SettingsDialog& d) {
    choose(d.claude_voice_list, "Emma, British female, natural voice");
    click(d.play_sample_button);
    click(d.save_button);
  });
  EXPECT_EQ(speakers.lines, (std::vector<std::string>{"kokoro:bf_emma@0 say " + sample}));
  EXPECT_EQ(dialog.values.assistant_voice, "kokoro:bf_emma");
}

TEST_F(SettingsDialogTest, PagesFollowWhatIsPassedIn) {
  struct Case {
    const char* name;
    std::function<void(Opened&)> given;
    std::function<void(SettingsDialog&)> check;
  };
  const std::vector<Case> cases = {
      {"no screen-reader switches: six tabs", [](Opened& in) { in.values.reader_switches.clear(); },
       [](SettingsDialog& d) {
         EXPECT_EQ(tab_titles(d), (std::vector<std::string>{"General", "Audio cues", "Self Drive", "Phone", "Voice",
                                                            "Troubleshooting"}));
       }},
      {"launcher on without a projects folder", [](Opened& in) { in.values.launcher_on = true; },
       [](SettingsDialog& d) {
         EXPECT_TRUE(d.launcher_box->GetValue() && d.launcher_box->IsEnabled());
         EXPECT_EQ(text(d.launcher_about_box).rfind("The Project Launcher is on, but has no projects", 0), 0u);
         EXPECT_EQ(d.launcher_box->GetToolTipText(),
                   "The Project Launcher is on, but has no projects to open until you set a projects folder.");
       }},
      {"a Windows voice no longer installed", [](Opened& in) { in.values.assistant_voice = "Gone voice"; },
       [](SettingsDialog& d) {
         EXPECT_EQ(shown(d.claude_voice_list), "Gone voice");
         EXPECT_EQ(d.claude_voice_list->GetSelection(), static_cast<int>(d.claude_voice_list->GetCount()) - 1);
       }},
      {"a cleared period list saves once a day", [](Opened& in) { in.values.update_days = 30; },
       [](SettingsDialog& d) {
         EXPECT_EQ(shown(d.update_list), "Once a month");
         choose(d.update_list, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened input = input_from_store();
    c.given(input);
    SettingsDialog dialog(nullptr, input.values, input.context, services());
    EXPECT_EQ(run(dialog,
                  [&](SettingsDialog& d) {
                    c.check(d);
                    click(d.save_button);
                  }),
              wxID_OK);
    EXPECT_EQ(dialog.values.update_days, 1);
  }
}
