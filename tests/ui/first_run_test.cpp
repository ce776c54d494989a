// A first run end to end: a real window under Xvfb on an empty profile, its engine on
// fake_claude, Claude Code's account read from a scripted `claude`, and every step of the
// setup answered from inside its modal loop: the sign-in offer, the projects folder and
// the optional features. The folder's links are made for real in the temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

#include "claude_code/standins.h"
#include "engine/engine.h"
#include "engine/engine_harness.h"
#include "platform/workers.h"
#include "store/settings.h"
#include "ui/dialogs/onboarding_dialogs.h"
#include "ui/dialogs/signin_dialogs.h"
#include "ui/gui_util.h"
#include "ui/main_window/frame_companions.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "ui/modal_answer.h"
#include "ui/posix/notice_record.h"
#include "window_logic/background/background_switches.h"
#include "window_logic/dialogs/onboarding.h"

using namespace vellora;
using namespace vellora::testing;
using namespace vellora::test;
using nlohmann::json;

namespace {

// Claude Code is current, so the checks after setup say nothing.
class CurrentClaude : public ClaudeCodeProbes {
 public:
  explicit CurrentClaude(int* checks) : checks_(checks) {}
  CheckFindings check() override { return quick_check(); }
  CheckFindings quick_check() override {
    ++*checks_;
    CheckFindings f;
    f.installed = "2.1.9";
    f.status = "current";
    return f;
  }
  InstallFindings install() override { return {}; }
  std::string installation_report() override { return ""; }
  bool loosen_script_policy() override { return false; }

 private:
  int* checks_;
};

// Where the switches go: saved, and answered as a background that took them.
class AnsweringBackground : public BackgroundSwitches {
 public:
  void apply(const Switches& wanted, std::function<void(std::optional<std::string>)> on_done) override {
    save_setting("project_launcher", wanted.launcher);
    save_setting("background_voice", wanted.assistant);
    save_setting("voice_input", wanted.voice_input);
    on_done(std::nullopt);
  }
  void reload_running() override {}
};

class FirstRun : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    set_background_switches(&background);
    ui::clear_recorded_notices();
    tool("claude");
    home = folder("profile");
    set("XDG_CONFIG_HOME", platform::path_string(root / "profile" / ".config"));
    recommended = ui::default_home_folder();
    // Claude Code's scenario in the home folder, and in the projects folder it moves to.
    std::filesystem::create_directories(platform::to_path(recommended));
    write_scenario(platform::to_path(home), {handshake()});
    write_scenario(platform::to_path(recommended), {handshake()});
  }
  void TearDown() override {
    if (frame) frame->close_for_good();
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
    set_background_switches(nullptr);
    StandIns::TearDown();
  }
  AnsweringBackground background;
  void open() {
    ui::MainFrameOptions options;
    options.cwd = home;
    options.cli_path = fake_claude_path();
    options.make_probes = [this] { return std::make_unique<CurrentClaude>(&checks); };
    frame = new ui::MainFrame(options);
    frame->Show();
    frame->Raise();
  }
  // How many spoken notices begin as `text` does (the welcome names the folder the window
  // is in, so its end changes when the window moves).
  int spoken(const std::string& text) {
    const std::string opening = text.substr(0, 20);
    auto notices = ui::recorded_notices();
    return static_cast<int>(
        std::count_if(notices.begin(), notices.end(), [&](const auto& n) { return n.text.rfind(opening, 0) == 0; }));
  }
  std::string slurp_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string home, recommended;
  ui::MainFrame* frame = nullptr;
  int checks = 0;
};

}  // namespace

TEST_F(FirstRun, EveryStepIsOfferedAndTheWindowMovesToTheNewProjectsFolder) {
  script({{"claude auth status --json", prints("{\"loggedIn\": false}\n")}});
  std::vector<std::string> steps;
  std::optional<std::string> welcome;
  int welcomes_during_setup = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    if (!welcome) welcome = frame->logic().held_welcome();
    if (welcome) welcomes_during_setup += spoken(*welcome);
    if (auto* waiting = dynamic_cast<ui::SignInWaitingDialog*>(dialog)) {
      const wxWindow* later = waiting->FindWindow(wxID_CANCEL);
      steps.push_back("sign in, way out " + later->GetLabel().utf8_string());
      press_button(waiting, wxID_CANCEL);
    } else if (auto* folder = dynamic_cast<ui::ProjectFolderDialog*>(dialog)) {
      steps.push_back("folder");
      click(folder->home_button);
    } else if (auto* features = dynamic_cast<ui::OptionalFeaturesDialog*>(dialog)) {
      steps.push_back("features");
      features->launcher_box->SetValue(true);
      click(features->finish_button);
    } else {
      steps.push_back("unexpected " + dialog->GetTitle().utf8_string());
      dialog->EndModal(wxID_CANCEL);
    }
  });
  open();
  ASSERT_TRUE(pump_until([&] { return steps.size() >= 3 && !frame->companions().onboarding().active; }, 60))
      << steps.size();
  EXPECT_EQ(steps, (std::vector<std::string>{"sign in, way out &Later", "folder", "features"}));
  EXPECT_EQ(calls(), std::vector<std::string>{"claude auth status --json"}) << "no sign-in ran, no policy changed";

  // What was saved: the offer made, the folder, the one switch ticked.
  EXPECT_EQ(load_setting(ONBOARDING_COMPLETE.key), true);
  EXPECT_EQ(load_setting("projects_root"), recommended);
  EXPECT_EQ(load_setting("project_launcher"), true);
  EXPECT_NE(load_setting("background_voice", false), true);
  EXPECT_FALSE(onboarding_needed());

  // The window sat on the home folder: it works in the new folder now.
  EXPECT_TRUE(pump_until([&] { return frame->cwd() == recommended && frame->state_field() == "Ready"; }, 30))
      << frame->cwd() << " " << frame->state_field();
  const std::string text = frame->transcript().chat().text();
  EXPECT_NE(text.find("Your project folder is set to " + recommended + ". You are working there now."),
            std::string::npos)
      << text;
  // The switch goes through the window's own change of the switches, which tells what
  // changed once the background has it.
  const std::string saved = "The Project Launcher is on. On your phone";
  EXPECT_TRUE(pump_until([&] { return frame->transcript().chat().text().find(saved) != std::string::npos; }, 30))
      << frame->transcript().chat().text();

  // Both links were made, and recorded as the program's own.
  const auto shortcut = std::filesystem::path(home) / "Desktop" / "ClaudeProjects.desktop";
  EXPECT_TRUE(pump_until(
      [&] { return std::filesystem::exists(shortcut) && load_setting("projects_pinned") == recommended; }, 30));
  EXPECT_EQ(load_setting("projects_shortcut"), platform::path_string(shortcut));
  EXPECT_NE(slurp_text(std::filesystem::path(home) / ".config" / "gtk-3.0" / "bookmarks").find(recommended),
            std::string::npos);

  // The welcome is heard once, after setup; the update checks ran once setup ended.
  ASSERT_TRUE(welcome.has_value()) << "the welcome is held while setup runs";
  EXPECT_EQ(welcomes_during_setup, 0);
  EXPECT_TRUE(pump_until([&] { return spoken(*welcome) == 1; }, 10));
  pump();
  EXPECT_EQ(spoken(*welcome), 1);
  EXPECT_FALSE(frame->logic().held_welcome().has_value()) << "nothing left to speak";
  EXPECT_EQ(checks, 1);
}

TEST_F(FirstRun, ASignedInMachineKeepsItsAccountAndTheFolderStepAloneComesBack) {
  script({{"claude auth status --json",
           prints("{\"loggedIn\": true, \"email\": \"ann@example.com\", \"authMethod\": \"claude.ai\"}\n")}});
  std::vector<std::string> steps;
  ModalAnswer answer([&](wxDialog* dialog) {
    if (auto* waiting = dynamic_cast<ui::SignInWaitingDialog*>(dialog)) {
      steps.push_back("sign in, way out " + waiting->FindWindow(wxID_CANCEL)->GetLabel().utf8_string());
      press_button(waiting, wxID_CANCEL);
    } else if (dynamic_cast<ui::ProjectFolderDialog*>(dialog)) {
      steps.push_back("folder");
      press_escape(dialog);
    } else {
      steps.push_back("unexpected " + dialog->GetTitle().utf8_string());
      dialog->EndModal(wxID_CANCEL);
    }
  });
  open();
  ASSERT_TRUE(pump_until([&] { return steps.size() >= 2 && !frame->companions().onboarding().active; }, 60));
  EXPECT_EQ(steps, (std::vector<std::string>{"sign in, way out &Keep this account", "folder"}));
  EXPECT_EQ(load_setting(ONBOARDING_COMPLETE.key), true);
  EXPECT_TRUE(onboarding_needed()) << "no folder yet";
  EXPECT_EQ(frame->cwd(), home) << "nothing restarted";

  // The next window asks for the folder only.
  frame->close_for_good();
  frame = nullptr;
  pump();
  steps.clear();
  open();
  ASSERT_TRUE(pump_until([&] { return !steps.empty() && !frame->companions().onboarding().active; }, 60));
  EXPECT_EQ(steps, std::vector<std::string>{"folder"});
}
