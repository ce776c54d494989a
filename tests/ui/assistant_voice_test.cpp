// The Assistant's voice on a real window under Xvfb, on the real Claude Code running real
// turns against the loopback Messages API stand-in: what the user says to it is sent with
// the spoken-style note and answered sentence by sentence in its own voice (what its
// speaker is given), while a typed prompt is answered through the screen reader (what the
// window hands it); its tool requests asked aloud and answered by voice, "always"
// remembered until a new conversation's engine; a spoken stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "conversation/prompt.h"
#include "platform/environment.h"
#include "platform/process_info.h"
#include "speech/speech_channels.h"
#include "support/messages_api.h"
#include "ui/main_frame_fixture.h"
#include "ui/modal_answer.h"
#include "voice/speaker.h"
#include "window_logic/background/voice_approvals.h"
#include "window_logic/listener_rig.h"

using namespace vellora;
using namespace vellora::test;
using namespace std::chrono_literals;

namespace {

// The Assistant's speaker: what it is given to say, from the GUI thread and the engine's loop.
class RecordingSpeaker final : public VoiceTurnsSpeaker {
 public:
  void say(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    said_.push_back(text);
  }
  void silence() override {}
  bool speaking() const override { return false; }
  std::vector<std::string> said() const {
    const std::lock_guard lock(mutex_);
    return said_;
  }
  bool has_said(const std::string& part) const {
    const auto all = said();
    return std::any_of(all.begin(), all.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> said_;
};

// A Windows voice that keeps the lines it is given to say, on the speaker's own thread.
class RecordingChannel final : public speech::SpeechChannel {
 public:
  explicit RecordingChannel(std::shared_ptr<RecordingSpeaker> lines) : lines_(std::move(lines)) {}
  std::string name() const override { return "recording"; }
  bool available() override { return true; }
  bool speak(const std::string& text, bool, const speech::Poll&) override {
    lines_->say(text);
    return true;
  }

 private:
  std::shared_ptr<RecordingSpeaker> lines_;
};

class AssistantVoiceTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    exe = real_claude_for(api, home);
    if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
    speaker = voice;
    // No approval keys here, and time enough that no reminder comes while the test answers.
    voice_parts.keys = [](std::function<void(std::string_view)>) -> std::unique_ptr<KeyClaim> {
      struct NoKeys final : KeyClaim {
        std::optional<std::string> start() override { return "not in this test"; }
        void stop() override {}
      };
      return std::make_unique<NoKeys>();
    };
    voice_parts.first_reminder = 120s;
    voice_parts.give_up = 120s;
  }
  void TearDown() override {
    // The window lets its speaker go when it is destroyed; the test's hold on it goes next,
    // so that the speaker's thread has ended before the test waits for every thread.
    const std::weak_ptr<VoiceTurnsSpeaker> held = speaker;
    speaker.reset();
    voice.reset();
    if (frame) {
      frame->close_for_good();
      frame = nullptr;
      pump_until([&] { return held.expired(); }, 20);
    }
    MainFrameTest::TearDown();
  }
  void open_assistant() {
    open({}, exe, ui::ROLE_ASSISTANT);
    ASSERT_NE(frame->voice(), nullptr);
    ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();
  }
  void idle() {
    ASSERT_TRUE(pump_until([&] { return ready() && !frame->engine()->is_busy(); }, 60)) << frame->state_field();
  }
  bool has(const std::string& text) { return transcript_text().find(text) != std::string::npos; }
  // The last user text of the last request that carried `words`.
  std::string sent_with(const std::string& words) {
    std::string found;
    for (const ApiRequest& request : api.requests()) {
      if (!request.is_messages()) continue;
      const std::string text = request.last_user_text();
      if (text.find(words) != std::string::npos) found = text;
    }
    return found;
  }

  MessagesApi api;
  TempFolder home;
  std::string exe;
  std::shared_ptr<RecordingSpeaker> voice = std::make_shared<RecordingSpeaker>();
};

}  // namespace

TEST_F(AssistantVoiceTest, SpokenWordsAreAnsweredInItsOwnVoiceAndTypedOnesThroughTheScreenReader) {
  // The program's own speaker, in a Windows voice that records what it says.
  voice::SpeakerParts parts;
  parts.windows = [lines = voice](std::optional<std::string>, std::optional<int>) {
    return std::make_unique<RecordingChannel>(lines);
  };
  parts.natural = [](const std::string&, std::optional<int>) -> std::unique_ptr<voice::NeuralChannel> {
    return nullptr;
  };
  parts.downloaded = [] { return false; };
  parts.download = [] { throw std::runtime_error("not in this test"); };
  speaker = turns_speaker(std::make_shared<voice::Speaker>(std::nullopt, std::nullopt, false, std::move(parts)));
  api.on_prompt("What time is it", ApiAnswer::text("It is noon. The sun is high in the sky."));
  api.on_prompt("And the weather", ApiAnswer::text("Rain comes later today."));
  api.on_prompt("Say nothing", ApiAnswer::text(" "));
  open_assistant();

  frame->voice()->heard("What time is it");
  ASSERT_TRUE(pump_until([&] { return voice->has_said("The sun is high in the sky."); }, 90)) << transcript_text();
  idle();
  EXPECT_EQ(voice->said(), (std::vector<std::string>{"It is noon.", "The sun is high in the sky."}));
  // Claude was told how the answer is heard; the conversation shows the words alone, and the
  // reply written but not handed to the screen reader.
  EXPECT_NE(sent_with("What time is it").find(voice::wrap("What time is it")), std::string::npos)
      << sent_with("What time is it");
  EXPECT_TRUE(has("What time is it"));
  EXPECT_FALSE(has(voice::wrap("What time is it")));
  EXPECT_TRUE(has("It is noon. The sun is high in the sky."));
  EXPECT_FALSE(said("It is noon.")) << "the spoken turn's reply also went to the screen reader";

  type("And the weather");
  ASSERT_TRUE(pump_until([&] { return said("Rain comes later today."); }, 90)) << transcript_text();
  idle();
  EXPECT_EQ(voice->said().size(), 2u) << "a typed prompt was answered aloud";
  EXPECT_EQ(sent_with("And the weather").find(voice::wrap("And the weather")), std::string::npos);
  EXPECT_FALSE(has(voice::wrap("And the weather")));
}

TEST_F(AssistantVoiceTest, ToolRequestsOfASpokenTurnAreAskedAloudAndAlwaysLastsUntilANewConversation) {
  const std::filesystem::path inside = folder.path() / "inside.txt";
  TempFolder elsewhere;
  const auto outside = [&](int n) { return elsewhere.path() / ("note" + std::to_string(n) + ".txt"); };
  const auto write = [](const std::filesystem::path& path) {
    return ApiAnswer::tool_use("Write", {{"file_path", path.string()}, {"content", "noted\n"}});
  };
  int dialogs = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    ++dialogs;
    dialog->EndModal(wxID_CANCEL);
  });
  // The answer to a tool's result in the turn of `prompt` (rules are used in order, once each).
  const auto after_result_of = [](std::string prompt) {
    return [prompt](const ApiRequest& r) { return !r.tool_results().empty() && r.mentions(prompt); };
  };
  // An edit in its own folder passes without a question; one elsewhere is asked aloud.
  api.on_prompt("Write two notes", write(inside));
  api.on(after_result_of("Write two notes"), write(outside(1)));
  api.on(after_result_of("Write two notes"), ApiAnswer::text("Both notes are written."));
  api.on_prompt("One more note", write(outside(2)));
  api.on(after_result_of("One more note"), ApiAnswer::text("That one is written too."));
  api.on_prompt("A last note", write(outside(3)));
  api.on(after_result_of("A last note"), ApiAnswer::text("Understood, no note."));
  open_assistant();
  VoiceTurns& turns = *frame->voice();

  // The question is waiting once it has been put.
  const auto asked = [&](const std::string& file) {
    return turns.approvals().pending() && voice->has_said("I'd like to create the file " + file + ".");
  };
  turns.heard("Write two notes");
  ASSERT_TRUE(pump_until([&] { return asked("note1.txt"); }, 90))
      << transcript_text() << ::testing::PrintToString(voice->said());
  EXPECT_TRUE(std::filesystem::exists(inside)) << "the edit in the Assistant's own folder was held up";
  turns.heard("always");
  ASSERT_TRUE(pump_until([&] { return voice->has_said("Both notes are written."); }, 90)) << transcript_text();
  EXPECT_TRUE(voice->has_said(TOOL_TRUSTED));
  EXPECT_TRUE(std::filesystem::exists(outside(1)));
  idle();

  // "Always" holds for the rest of the conversation: not asked again.
  const auto asked_before = voice->said().size();
  turns.heard("One more note");
  ASSERT_TRUE(pump_until([&] { return voice->has_said("That one is written too."); }, 90)) << transcript_text();
  EXPECT_TRUE(std::filesystem::exists(outside(2)));
  const auto said_now = voice->said();
  EXPECT_TRUE(std::none_of(said_now.begin() + static_cast<long>(asked_before), said_now.end(),
                           [](const std::string& s) { return s.find("I'd like to") != std::string::npos; }))
      << ::testing::PrintToString(said_now);
  idle();

  // A new conversation is a new engine, which forgets it: asked again, and refused by voice.
  turns.heard("new conversation");
  EXPECT_TRUE(voice->has_said(NEW_CONVERSATION_SAID));
  ASSERT_TRUE(pump_until([&] { return ready() && !has("Both notes are written."); }, 90)) << transcript_text();
  turns.heard("A last note");
  ASSERT_TRUE(pump_until([&] { return asked("note3.txt"); }, 90)) << transcript_text();
  turns.heard("no, leave it");
  ASSERT_TRUE(pump_until([&] { return voice->has_said("Understood, no note."); }, 90)) << transcript_text();
  EXPECT_FALSE(std::filesystem::exists(outside(3)));
  EXPECT_EQ(dialogs, 0) << "an approval dialog opened for a spoken turn";
  idle();
}

TEST_F(AssistantVoiceTest, SayingStopEndsTheSpokenTurnWithoutAWord) {
  std::string counting;
  for (int i = 1; i <= 200; ++i) counting += "Number " + std::to_string(i) + ". ";
  api.on_prompt("Count slowly", ApiAnswer::text(counting).slowly(40ms));
  open_assistant();
  VoiceTurns& turns = *frame->voice();

  turns.heard("Count slowly");
  ASSERT_TRUE(pump_until([&] { return voice->has_said("Number 2."); }, 90)) << transcript_text();
  turns.heard("stop");
  ASSERT_TRUE(pump_until([&] { return api.streams_cut() == 1; }, 30));
  idle();
  // What streamed after the stop and the turn's end are not spoken, by the voice or the window.
  const auto said = voice->said();
  EXPECT_FALSE(voice->has_said("Number 200.")) << ::testing::PrintToString(said);
  EXPECT_FALSE(voice->has_said(STOPPED_SAID));
  EXPECT_FALSE(this->said("Stopped."));
  EXPECT_FALSE(turns.active());
  pump();
  EXPECT_EQ(voice->said().size(), said.size());
}

TEST_F(AssistantVoiceTest, ATypedTurnAsksInTheDialogAndTheHiddenAssistantAsksAloud) {
  TempFolder elsewhere;
  const auto note = [&](const std::string& name) { return elsewhere.path() / name; };
  std::vector<std::string> dialogs;
  ModalAnswer answer([&](wxDialog* dialog) {
    dialogs.push_back(dialog->GetTitle().ToStdString(wxConvUTF8));
    dialog->EndModal(wxID_OK);
  });
  const auto after_result_of = [](std::string prompt) {
    return [prompt](const ApiRequest& r) { return !r.tool_results().empty() && r.mentions(prompt); };
  };
  api.on_prompt("Typed note",
                ApiAnswer::tool_use("Write", {{"file_path", note("typed.txt").string()}, {"content", "t\n"}}));
  api.on(after_result_of("Typed note"), ApiAnswer::text("The typed note is written."));
  api.on_prompt("Hidden note",
                ApiAnswer::tool_use("Write", {{"file_path", note("hidden.txt").string()}, {"content", "h\n"}}));
  api.on(after_result_of("Hidden note"), ApiAnswer::text("The hidden note is written."));
  open_assistant();

  // In view, a typed turn's request is the dialog's, as in any window.
  type("Typed note");
  ASSERT_TRUE(pump_until([&] { return said("The typed note is written."); }, 90)) << transcript_text();
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(note("typed.txt")));
  EXPECT_FALSE(frame->voice()->approvals().pending());
  idle();

  // Hidden (a prompt from the phone, say), nobody is looking at a dialog: asked aloud.
  frame->Hide();
  frame->logic().on_send("Hidden note");
  ASSERT_TRUE(pump_until(
      [&] {
        return frame->voice()->approvals().pending() && voice->has_said("I'd like to create the file hidden.txt.");
      },
      90))
      << transcript_text() << ::testing::PrintToString(voice->said());
  frame->voice()->heard("yes");
  ASSERT_TRUE(pump_until([&] { return has("The hidden note is written."); }, 90)) << transcript_text();
  EXPECT_TRUE(std::filesystem::exists(note("hidden.txt")));
  EXPECT_EQ(dialogs.size(), 1u) << "the hidden Assistant opened a dialog";
  idle();
}

namespace {

// The background process as the listener reaches it: the Assistant's window alone.
struct AssistantHost : ListenerHost {
  explicit AssistantHost(ui::MainFrame& w) : window(w) {}
  bool build_assistant() override { return true; }
  VoiceTurns* assistant_turns() override { return window.voice(); }
  bool take_spoken(std::int64_t hwnd, const std::string& text) override { return window.take_spoken(hwnd, text); }
  void notify(const std::string&, const std::string&) override {}
  void post(std::function<void()> work) override { ui::post_to_gui(std::move(work)); }
  std::vector<int> program_pids() override { return {}; }
  ui::MainFrame& window;
};

}  // namespace

TEST_F(AssistantVoiceTest, WordsHeardWithNoProgramWindowInFrontAreAnsweredInTheVoiceTheListenerLendsIt) {
  api.on_prompt("hello", ApiAnswer::text("Hello to you. It is noon."));
  open_assistant();
  test::ListenerRig rig;
  rig.prepare(base_);
  rig.put_model();
  const int pid = static_cast<int>(platform::current_process_id());
  rig.set_front(FrontWindow{pid + 1, 12});  // another application in front
  AssistantHost host(*frame);
  VoiceListener listener(host, rig.parts(pid));
  listener.apply(true, true);
  ASSERT_TRUE(listener.running());
  // What the background host does on each apply: the Assistant speaks in the listener's voice.
  frame->voice()->set_speaker(listener.turns_speaker());
  ASSERT_TRUE(test::ListenerRig::double_tap());
  ASSERT_TRUE(pump_until([&] { return test::ListenerRig::said().find("It is noon.") != std::string::npos; }, 90))
      << transcript_text() << ::testing::PrintToString(rig.events.all()) << test::ListenerRig::said();
  EXPECT_EQ(rig.events.all().front(), "cue voice_start_assistant");
  EXPECT_NE(sent_with("hello").find(voice::wrap("hello")), std::string::npos) << sent_with("hello");
  EXPECT_FALSE(said("It is noon.")) << "the screen reader is not given a spoken turn's reply";
  EXPECT_TRUE(voice->said().empty()) << "the window's own speaker was replaced by the listener's";
  idle();
  listener.stop();
}
