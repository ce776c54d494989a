// A Claude Code update from one real window with another real window, in a process of its
// own, paused over the peer pipe and started again in the same conversation. The update
// tool and Claude Code's version are scripted stand-ins (cli_standin as npm and claude);
// each window's own Claude Code is fake_claude.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "claude_code/claude_installer.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "processes/helpers.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/frame_companions.h"
#include "ui/modal_answer.h"
#include "ui/updates/update_stage_dialog.h"
#include "ui/updates/update_tools.h"
#include "ui/wx_text.h"
#include "window_logic/scripted_update_tools.h"

using namespace vellora;
using namespace vellora::test;
using json = nlohmann::json;

namespace {

const char* const SESSION = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const UPDATE_COMMAND = "npm install -g @anthropic-ai/claude-code@latest";

// The machine's own tools, except that Claude Code running outside the windows (other
// programs' on this machine) is not counted: only the windows' own sessions matter here.
class WindowsOnlyTools : public ui::SystemUpdateTools {
 public:
  int other_claude_count(const std::vector<int>&) override { return 0; }
};

class UpdatePauseWindows : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    for (const char* name : {"PATH", "USERNAME", "VELLORA_STANDIN"}) saved_.emplace_back(name, platform::env_var(name));
    // A user name of the test's own, so that only its own windows are found on the pipe.
    platform::set_env_var("USERNAME", "upd" + std::to_string(platform::current_process_id()));
    const auto bin = base_ / "bin";
    const auto standin = base_ / "standin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(standin);
    for (const char* tool : {"claude", "npm"}) {
      std::filesystem::copy_file(vellora::testing::helper_path("claude_code", "cli_standin"), bin / tool);
      std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
    }
    platform::set_env_var("PATH", platform::path_string(bin) + ":" + platform::system_folder());
    platform::set_env_var("VELLORA_STANDIN", platform::path_string(standin));
    script_ = standin / "script.json";
    // npm's update moves Claude Code on to a newer version.
    json script = versions("2.1.9");
    script[UPDATE_COMMAND] =
        json::array({{{"write", platform::path_string(script_)}, {"text", versions("2.1.12").dump()}},
                     {{"out", "changed 1 package in 3s\n"}}});
    std::ofstream(script_) << script.dump();
    forget_detection();
    make_update_tools = [] { return std::make_shared<WindowsOnlyTools>(); };
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    for (const auto& [name, value] : saved_) platform::set_env_var(name, value);
    forget_detection();
  }

  // What the stand-ins answer with Claude Code at `version`, installed by npm.
  static json versions(const std::string& version) {
    return {{"claude doctor", json::array({{{"out", "Config install method: npm\n"}}})},
            {"claude --version", json::array({{{"out", version + " (Claude Code)\n"}}})}};
  }

  std::filesystem::path script_;
  TempFolder other;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

json init(const std::string& session) {
  return {{"send", {{"type", "system"}, {"subtype", "init"}, {"session_id", session}, {"model", "claude-test"}}}};
}

}  // namespace

TEST_F(UpdatePauseWindows, AnUpdateInOneWindowPausesTheOtherWhichCarriesOnInTheSameConversation) {
  write_scenario(other.path(), {handshake(), init(SESSION)});
  vellora::testing::Helper second(base_, "",
                                  {{"VT_FOLDER", other.str()}, {"VT_FAKE", fake_claude_path()}, {"VT_AS_HELPER", "1"}},
                                  platform::own_executable());
  ASSERT_TRUE(second.wait_for(std::string("session ") + SESSION)) << second.output();
  ASSERT_TRUE(second.wait_for("status Ready")) << second.output();

  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  std::string title;
  std::vector<std::string> paragraphs;
  std::string other_while_running;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* stage = dynamic_cast<ui::StageDialog*>(dialog);
    if (!stage || stage->GetTitle() == "Updating Claude Code") return;  // it ends with the work
    title = ui::utf8(stage->GetTitle());
    for (auto* p : stage->paragraphs) paragraphs.push_back(ui::utf8(p->GetLabel()));
    other_while_running = second.output();
    press_button(stage, wxID_OK);
  });
  ClaudeUpdates& updates = frame->companions().updates();
  updates.start_update();
  EXPECT_EQ(frame->state_field(), "Getting ready to update Claude...");
  ASSERT_TRUE(pump_until([&] { return answer.shown == 2 && !updates.updating; }, 90)) << second.output();

  EXPECT_EQ(title, "Update complete");
  EXPECT_EQ(paragraphs,
            (std::vector<std::string>{"Claude Code updated from 2.1.9 to 2.1.12.",
                                      "Your conversation has been restored, so you can carry on where you left off."}));
  // The other window was paused before the update ran, and said so (in writing: it is not
  // the active window, so nothing is spoken).
  EXPECT_NE(other_while_running.find(
                "wrote \\n\\nSystem\\nClaude is paused while another Vellora window installs a Claude update. "
                "This conversation carries on when the update finishes, and anything you type "
                "meanwhile is sent then."),
            std::string::npos)
      << other_while_running;
  EXPECT_NE(other_while_running.find("status Paused for a Claude update"), std::string::npos);
  // Then it came back on its conversation.
  ASSERT_TRUE(second.wait_for("System\\nThe Claude update has finished. Claude is starting again.")) << second.output();
  json argv;
  ASSERT_TRUE(pump_until(
      [&] {
        std::ifstream in(other.path() / "argv.json");
        argv = json::parse(in, nullptr, false);
        return argv.is_array() && std::find(argv.begin(), argv.end(), std::string("--resume=") + SESSION) != argv.end();
      },
      30))
      << argv.dump();
  EXPECT_TRUE(vellora::testing::wait_until(
      [&] {
        const std::string out = second.output();
        return out.find("status Ready", out.find("status Paused for a Claude update")) != std::string::npos;
      },
      std::chrono::seconds(30)))
      << second.output();
  // This window started its own Claude Code again too.
  EXPECT_TRUE(pump_until([&] { return ready() && frame->engine() != nullptr; }, 30)) << frame->state_field();
  EXPECT_FALSE(updates.paused);
  second.stop();
}

// Two windows of one process (as the background process holds): the update pauses the
// other directly, without the pipe, and what was typed there meanwhile is sent after.
TEST_F(UpdatePauseWindows, ASiblingWindowIsPausedDirectlyAndWhatWasTypedMeanwhileIsSentAfter) {
  auto tools = std::make_shared<vellora::testing::ScriptedUpdateTools>();
  make_update_tools = [tools] { return tools; };
  write_scenario(other.path(), {handshake(), init(SESSION), {{"expect", "user"}}, result()});
  ui::MainFrameOptions options;
  options.cwd = other.str();
  options.cli_path = fake_claude_path();
  options.make_update_tools = make_update_tools;
  auto* sibling = new ui::MainFrame(options);
  sibling->Show();
  auto sibling_ready = [&] {
    return sibling->state_field() == "Ready" && sibling->logic().session_id() == std::optional<std::string>(SESSION);
  };
  ASSERT_TRUE(pump_until(sibling_ready, 30)) << sibling->state_field();
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  std::string sibling_while_running;
  bool sibling_paused = false;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* stage = dynamic_cast<ui::StageDialog*>(dialog);
    if (!stage || stage->GetTitle() == "Updating Claude Code") return;
    sibling_paused = sibling->companions().updates().paused && sibling->engine() == nullptr;
    sibling_while_running = sibling->transcript().chat().text();
    sibling->logic().on_send("Carry on with the list.");
    sibling->restart_engine(std::nullopt, std::nullopt, false);  // refused while paused
    press_button(stage, wxID_OK);
  });
  frame->companions().updates().start_update();
  ASSERT_TRUE(pump_until([&] { return answer.shown == 2 && !frame->companions().updates().updating; }, 60));
  EXPECT_TRUE(sibling_paused);
  EXPECT_NE(sibling_while_running.find("Claude is paused while another Vellora window installs a Claude update."),
            std::string::npos)
      << sibling_while_running;
  EXPECT_NE(
      sibling->transcript().chat().text().find("Claude is being updated. Try again when the update has finished."),
      std::string::npos);
  EXPECT_EQ(std::count(tools->calls.begin(), tools->calls.end(), "find"), 1);
  EXPECT_EQ(std::count_if(tools->calls.begin(), tools->calls.end(),
                          [](const std::string& call) { return call.rfind("pause ", 0) == 0; }),
            0)
      << "a window of this process was asked over the pipe";
  EXPECT_NE(sibling->transcript().chat().text().find("The Claude update has finished. Claude is starting again."),
            std::string::npos);
  // The sibling resumed its conversation and sent what was typed while it was paused.
  EXPECT_TRUE(pump_until(
      [&] {
        for (const auto& line : received(other.path())) {
          if (line.value("type", "") == "user" && line.dump().find("Carry on with the list.") != std::string::npos)
            return true;
        }
        return false;
      },
      30));
  std::ifstream in(other.path() / "argv.json");
  const json argv = json::parse(in, nullptr, false);
  EXPECT_NE(std::find(argv.begin(), argv.end(), std::string("--resume=") + SESSION), argv.end()) << argv.dump();
  sibling->close_for_good();
  pump();
}

int run_window_helper(int argc, char** argv);
int run_helper(int argc, char** argv) { return run_window_helper(argc, argv); }
