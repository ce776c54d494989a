// The window's behaviour on prompts, Stop, the activity timer and engine events, seen
// through a surface that records what the window would show, say and play.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "conversation/prompt.h"
#include "platform/environment.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/background/voice_turns.h"
#include "window_logic/fake_engine.h"
#include "window_logic/main_window/main_frame.h"
#include "window_logic/main_window/model_menus.h"
#include "window_logic/recording_surface.h"

using namespace vellora;
using vellora::test::FakeEngine;
using vellora::test::RecordingSurface;
using Json = nlohmann::json;
namespace ev = vellora::engine::ev;

namespace {

ev::Result completed() {
  ev::Result r;
  r.reason = "completed";
  return r;
}

class FrameLogicTest : public ::testing::Test {
 protected:
  FrameLogicTest() : logic(surface) {
    logic.clock = [this] { return now; };
  }
  void turn_with(const std::vector<engine::Event>& events) {
    logic.apply_event(ev::Busy{true});
    for (const auto& e : events) logic.apply_event(e);
    logic.apply_event(completed());
    logic.apply_event(ev::Busy{false});
  }
  RecordingSurface surface;
  FakeEngine engine;
  FrameLogic logic;
  double now = 1000;
};

// The Assistant's window as its voice turns use it: what they send goes through the window's
// behaviour.
struct LogicVoiceWindow : VoiceTurnsWindow {
  explicit LogicVoiceWindow(FrameLogic& logic) : logic(logic) {}
  bool busy() const override { return logic.engine() && logic.engine()->is_busy(); }
  void interrupt() override { logic.engine()->interrupt(); }
  void send_spoken(const std::string& words, bool after_turn) override { logic.send_spoken(words, after_turn); }
  void new_conversation() override {}
  void discard_queued() override { logic.discard_queued(); }
  bool stop_by_voice() override { return logic.stop_by_voice(); }
  void play_full(const std::string&) override {}
  void trust_commands() override {}
  int fresh_after_minutes() const override { return 0; }
  std::string voice_key_press() const override { return "double tap Control"; }
  void log(const std::string&) override {}
  FrameLogic& logic;
};

struct RecordingSpeaker : VoiceTurnsSpeaker {
  std::vector<std::string> said;
  void say(const std::string& text) override { said.push_back(text); }
  void silence() override {}
  bool speaking() const override { return false; }
};

// The window's behaviour with the Assistant's voice turns hooked up as the window does.
struct VoicedLogic {
  explicit VoicedLogic(FrameLogic& logic) : window(logic), turns(window, speaker) {
    logic.set_voice(&turns);
    logic.add_listener(turns);
  }
  LogicVoiceWindow window;
  std::shared_ptr<RecordingSpeaker> speaker = std::make_shared<RecordingSpeaker>();
  VoiceTurns turns;
};

}  // namespace

TEST_F(FrameLogicTest, PromptsTypedBeforeTheEngineIsReadyAreQueuedThenSentInOrder) {
  logic.on_send("first");
  logic.on_send("  second ");
  logic.on_send("third");
  EXPECT_EQ(surface.said,
            (std::vector<std::string>{"Message queued. It will be sent when Claude is ready.",
                                      "Message queued. 2 messages waiting.", "Message queued. 3 messages waiting."}));
  EXPECT_TRUE(surface.lines.empty());
  logic.set_engine(&engine);
  logic.apply_event(ev::Ready{});
  EXPECT_EQ(engine.sent, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_EQ(surface.lines.size(), 3u);
  EXPECT_EQ(surface.lines[1], (std::pair<std::string, std::string>{"You", "second"}));
  EXPECT_EQ(logic.queued(), 0u);
  EXPECT_TRUE(logic.has_conversation());
}

TEST_F(FrameLogicTest, ARefusalDuringTheDrainKeepsThePromptFirstInLine) {
  logic.on_send("a");
  logic.on_send("b");
  engine.accepting = false;
  logic.set_engine(&engine);
  logic.drain_send_queue();
  EXPECT_EQ(logic.queued(), 2u);
  engine.accepting = true;
  logic.drain_send_queue();
  EXPECT_EQ(engine.sent, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FrameLogicTest, APromptDuringATurnIsInjectedAndSaidSo) {
  logic.set_engine(&engine);
  engine.busy = true;
  logic.on_send("more please");
  EXPECT_EQ(engine.sent, std::vector<std::string>{"more please"});
  EXPECT_EQ(surface.statuses.back(), "Working");
  EXPECT_EQ(surface.said, std::vector<std::string>{"Message sent. Claude will answer it in this reply."});
}

TEST_F(FrameLogicTest, TheWindowsOwnSlashCommands) {
  logic.set_engine(&engine);
  logic.on_send("  /RC  ");
  logic.on_send("/Remote-Control");
  logic.on_send("/clear");
  logic.on_send("/NEW");
  logic.on_send("/rc please");
  logic.on_send("/compact");
  logic.on_send("   ");
  EXPECT_EQ(surface.calls,
            (std::vector<std::string>{"remote_control", "remote_control", "new_conversation", "new_conversation"}));
  EXPECT_EQ(engine.sent, (std::vector<std::string>{"/rc please", "/compact"}));
}

TEST_F(FrameLogicTest, StopAndTheSpokenStop) {
  logic.stop_by_voice();  // nothing running: only the cancel cue
  EXPECT_EQ(surface.cues, std::vector<std::string>{"voice_cancel (full)"});
  EXPECT_TRUE(surface.statuses.empty());

  // The Stop command while idle, with and without an engine: nothing is left behind.
  logic.on_stop();
  logic.set_engine(&engine);
  logic.on_stop();
  EXPECT_EQ(engine.interrupts, 0);
  EXPECT_TRUE(surface.statuses.empty());
  EXPECT_TRUE(surface.said.empty());
  logic.set_engine(nullptr);

  logic.on_send("x");
  logic.on_send("y");
  logic.set_engine(&engine);
  engine.busy = true;
  engine.accepting = false;
  logic.on_stop();
  EXPECT_EQ(engine.interrupts, 1);
  EXPECT_EQ(surface.said.back(), "Stopping. 2 queued messages will be sent next.");
  EXPECT_TRUE(surface.statuses.empty());
  logic.discard_queued();
  EXPECT_TRUE(logic.stop_by_voice());
  EXPECT_EQ(engine.interrupts, 2);
  EXPECT_EQ(surface.statuses.back(), "Stopping...");
}

TEST_F(FrameLogicTest, TheThinkingSoundComesEveryFourSecondsOfATypedTurn) {
  struct Case {
    int seconds;
    int heartbeats;
  };
  for (const auto& c : std::vector<Case>{{3, 0}, {4, 1}, {9, 2}, {12, 3}}) {
    SCOPED_TRACE(c.seconds);
    RecordingSurface s;
    FrameLogic l(s);
    double t = 50;
    l.clock = [&] { return t; };
    l.apply_event(ev::Busy{true});
    EXPECT_TRUE(s.timer);
    for (int i = 1; i <= c.seconds; ++i) {
      t = 50 + i + 0.01;
      l.on_activity_tick();
    }
    l.apply_event(ev::Busy{false});
    EXPECT_FALSE(s.timer);
    EXPECT_EQ(s.heartbeats, c.heartbeats);
    l.on_activity_tick();  // after the turn: nothing
    EXPECT_EQ(s.heartbeats, c.heartbeats);
  }
}

TEST_F(FrameLogicTest, EndsOfTurns) {
  struct Case {
    const char* name;
    bool speak;
    std::vector<engine::Event> events;
    ev::Result result;
    std::vector<std::string> cues;  // after "working"
    std::vector<std::string> said;
    std::vector<std::string> calls;
  };
  const ev::AssistantText reply{"Hello there.", false};
  ev::Result stopped, problem;
  stopped.reason = "aborted_streaming";
  problem.reason = "api_error";
  problem.is_error = true;
  problem.api_status = 529;
  problem.errors = {"overloaded", "retry"};
  const std::vector<Case> cases = {
      {"spoken reply", true, {reply}, completed(), {"reply"}, {}, {}},
      {"silent reply", false, {reply}, completed(), {"reply"}, {}, {"focus_response"}},
      {"nothing shown", true, {}, completed(), {"reply"}, {"Done. Nothing to show for that."}, {}},
      {"nothing shown, quiet", false, {}, completed(), {"reply"}, {}, {}},
      {"tool only", true, {ev::ToolUse{"Bash", Json::object(), "t1", false}}, completed(), {}, {}, {}},
      {"stopped", false, {}, stopped, {}, {"Stopped."}, {}},
      {"problem",
       true,
       {},
       problem,
       {"error"},
       {"Claude's service is overloaded right now. The turn stopped. Try sending your message again."},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSurface s;
    FrameLogic l(s);
    l.speak_responses = c.speak;
    l.apply_event(ev::Busy{true});
    for (const auto& e : c.events) l.apply_event(e);
    l.apply_event(c.result);
    ASSERT_FALSE(s.cues.empty());
    EXPECT_EQ(s.cues.front(), "working");
    std::vector<std::string> cues(s.cues.begin() + 1, s.cues.end());
    std::vector<std::string> expected_cues = c.cues;
    if (c.speak && !c.events.empty() && std::holds_alternative<ev::AssistantText>(c.events[0])) {
      expected_cues = {"reply"};  // played as the reply arrived, nothing at the end
    }
    EXPECT_EQ(cues, expected_cues);
    EXPECT_EQ(s.said, c.said);
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(s.statuses.front(), "Ready");
  }
}

TEST_F(FrameLogicTest, ProblemLinesCarryClaudeCodesDetailsInTheTranscriptOnly) {
  logic.apply_event(ev::Busy{true});
  ev::Result max_turns;
  max_turns.reason = "max_turns";
  max_turns.errors = {"a", "b"};
  logic.apply_event(max_turns);
  ASSERT_FALSE(surface.lines.empty());
  EXPECT_EQ(surface.lines.back(), (std::pair<std::string, std::string>{
                                      "System", "Claude reached the most steps allowed in one turn. Details: a; b"}));
  EXPECT_EQ(surface.said.back(), "Claude reached the most steps allowed in one turn.");
  EXPECT_EQ(surface.statuses.back(), "Turn stopped, see conversation");
}

TEST_F(FrameLogicTest, BackgroundRepliesAndUnsolicitedResults) {
  logic.speak_responses = false;
  logic.apply_event(ev::AssistantText{"Build finished.", true});
  EXPECT_EQ(surface.lines.back().first, "Claude (background)");
  EXPECT_EQ(surface.cues, std::vector<std::string>{"reply"});
  EXPECT_TRUE(surface.replies.empty());

  logic.speak_responses = true;
  logic.apply_event(ev::AssistantText{"Tests pass.", true});
  EXPECT_EQ(surface.replies.back(), "Background update: Tests pass.");

  surface.cues.clear();
  ev::Result unsolicited = completed();
  unsolicited.solicited = false;
  logic.apply_event(unsolicited);
  EXPECT_EQ(surface.statuses, std::vector<std::string>{"Ready"});
  EXPECT_TRUE(surface.cues.empty());
  // A result without a reason, in a turn that showed nothing.
  logic.apply_event(ev::Busy{true});
  surface.cues.clear();
  logic.apply_event(ev::Result{});
  EXPECT_EQ(surface.cues, std::vector<std::string>{"reply"});  // nothing shown this turn
  // A turn whose reply records were lost: the result's own text is the reply.
  logic.apply_event(ev::Busy{true});
  surface.said.clear();
  ev::Result carried = completed();
  carried.text = "The build is green.";
  logic.apply_event(carried);
  EXPECT_EQ(surface.lines.back().second, "The build is green.");
  EXPECT_EQ(surface.replies.back(), "The build is green.");
  EXPECT_TRUE(surface.said.empty());  // not "Nothing to show for that"
  // When the reply was shown, the result's text is not shown again.
  const std::size_t lines = surface.lines.size();
  logic.apply_event(ev::Busy{true});
  logic.apply_event(ev::AssistantText{"Shown once.", false});
  carried.text = "Shown once.";
  logic.apply_event(carried);
  EXPECT_EQ(surface.lines.size(), lines + 1);
}

TEST_F(FrameLogicTest, SystemEventsErrorsAndStartUpOffers) {
  logic.apply_event(ev::System{.subtype = "init", .session_id = "abc"});
  EXPECT_EQ(logic.session_id(), "abc");
  // Remote Control's answers and bridge state go to whoever hosts Remote Control.
  std::vector<std::string> remote;
  logic.apply_event(ev::System{.subtype = "bridge_state", .state = "connected"});
  logic.apply_event(ev::RemoteControl{true, "https://claude.ai/code/x", std::nullopt});
  struct Host : EventListener {
    std::vector<std::string>& seen;
    explicit Host(std::vector<std::string>& seen) : seen(seen) {}
    void on_event(const engine::Event& e) override {
      if (const auto* s = std::get_if<ev::System>(&e); s && s->subtype == "bridge_state")
        seen.push_back("bridge:" + s->state);
      if (const auto* r = std::get_if<ev::RemoteControl>(&e)) seen.push_back(r->url.value_or("-"));
    }
  } host(remote);
  logic.add_listener(host);
  logic.apply_event(ev::System{.subtype = "bridge_state", .state = "connected"});
  logic.apply_event(ev::RemoteControl{true, "https://claude.ai/code/x", std::nullopt});
  EXPECT_EQ(remote, (std::vector<std::string>{"bridge:connected", "https://claude.ai/code/x"}));
  EXPECT_TRUE(surface.lines.empty());
  logic.apply_event(ev::System{.subtype = "compact_boundary", .compact_trigger = "manual"});
  EXPECT_EQ(surface.said.back(),
            "You compacted the conversation to free up space. Your visible history here is unchanged.");
  logic.apply_event(ev::System{.subtype = "compact_boundary"});
  EXPECT_EQ(surface.lines.back().second,
            "The conversation was automatically compacted to free up space. Your visible history here is "
            "unchanged.");

  const auto said = surface.said.size();
  logic.apply_event(ev::Error{"Could not change the model: refused."});
  EXPECT_EQ(surface.lines.back(),
            (std::pair<std::string, std::string>{"Error", "Could not change the model: refused."}));
  EXPECT_EQ(surface.statuses.back(), "Error, see conversation");
  ASSERT_EQ(surface.said.size(), said + 1);  // every error line is spoken
  EXPECT_EQ(surface.said.back(), "Could not change the model: refused.");

  logic.onboarding_under_way = true;
  logic.apply_event(ev::StartupTimeout{});  // not offered, not used up
  logic.onboarding_under_way = false;
  logic.apply_event(ev::StartupTimeout{});
  logic.apply_event(ev::StartupTimeout{});
  EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "offer_restart"), 1);

  logic.set_engine(&engine);
  logic.apply_event(ev::CliShimBlocked{"C:\\npm\\claude.cmd"});
  logic.apply_event(ev::CliShimBlocked{"C:\\npm\\claude.cmd"});
  EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "drop_engine"), 1);
  EXPECT_EQ(logic.engine(), nullptr);
  EXPECT_EQ(std::count_if(surface.lines.begin(), surface.lines.end(),
                          [](const auto& l) { return l.first == "Cannot reach Claude Code"; }),
            1);
  EXPECT_NE(surface.lines.back().second.find("\n    C:\\npm\\claude.cmd\n"), std::string::npos);
}

TEST_F(FrameLogicTest, ToolResultsAndRemotePrompts) {
  logic.apply_event(ev::ToolResult{
      Json{{{"type", "text"}, {"text", "line 1"}}, {{"type", "image"}}, {{"type", "text"}, {"text", "line 2"}}}, false,
      false});
  EXPECT_EQ(surface.lines.back(), (std::pair<std::string, std::string>{"Tool result", "line 1\nline 2"}));
  logic.apply_event(ev::ToolResult{Json::array(), false, true});
  EXPECT_EQ(surface.lines.size(), 1u);
  // Failed results are marked, and long ones cut by characters with the truncation line.
  logic.apply_event(ev::ToolResult{"File not found", true, true});
  EXPECT_EQ(surface.lines.back(),
            (std::pair<std::string, std::string>{"Tool result (background)", "(error) File not found"}));
  std::string long_output;
  for (int i = 0; i < 5000; ++i) long_output += "\xc3\xa9";
  logic.apply_event(ev::ToolResult{long_output, false, false});
  EXPECT_EQ(surface.lines.back().second, long_output.substr(0, 8000) + "\n... (output truncated)");
  surface.lines.resize(1);
  logic.apply_event(ev::RemotePrompt{"from the phone"});
  EXPECT_EQ(surface.lines.back(), (std::pair<std::string, std::string>{"You, remotely", "from the phone"}));
  EXPECT_EQ(surface.replies.back(), "Remote message: from the phone");
  logic.apply_event(ev::RemotePrompt{""});
  EXPECT_EQ(surface.lines.size(), 2u);
}

TEST(FrameWording, ElapsedTextByThirtySecondPeriods) {
  const std::vector<std::pair<std::optional<long>, const char*>> cases = {
      {std::nullopt, ""},          {0, "Under 30 seconds"}, {29, "Under 30 seconds"},
      {30, "30 seconds"},          {59, "30 seconds"},      {60, "1 minute"},
      {90, "1 minute 30 seconds"}, {120, "2 minutes"},      {150, "2 minutes 30 seconds"},
      {3600, "60 minutes"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsed_text(seconds), text);
}

TEST(FrameWording, TitlesByRole) {
  EXPECT_EQ(window_title("Vellora", "project", 2, "/home/u/Website", true, false),
            "Vellora Project 2. Website. Remote Control on");
  EXPECT_EQ(window_title("Vellora", "project", 1, "/home/u/Website/", false, true),
            "Vellora Project 1. Website. /home/u/Website/");
  EXPECT_EQ(window_title("Vellora (work)", "launcher", 0, "C:\\Users\\u\\Projects", false, false),
            "Vellora (work) Project Launcher. Projects");
  EXPECT_EQ(window_title("Vellora", "assistant", 0, "/x/Assistant", false, false), "Vellora Assistant");
  EXPECT_EQ(window_title("Vellora", "project", 3, "C:\\", false, false), "Vellora Project 3. C:\\");
}

namespace {

// The window's behaviour with its mode, model and effort logic, in a fresh working folder.
class FrameWithModelsTest : public vellora::testing::WorkingFolderTest {
 protected:
  struct NoMenus : ModelMenuView {
    FrameLogic* frame = nullptr;
    std::vector<std::string>* said = nullptr;
    bool confirm_mode(const std::string&) override { return true; }
    void announce(const std::string& text) override { said->push_back(text); }
    void refresh_status_fields() override {}
    void sync() override {}
    void options_replaced() override {}
    void update_effort_availability() override {}
  };
  void SetUp() override {
    WorkingFolderTest::SetUp();
    logic = std::make_unique<FrameLogic>(surface);
    logic->clock = [] { return 0.0; };
    logic->cwd = (base_ / "Website").string();
    logic->open_address = [this](const std::string& url) {
      opened.push_back(url);
      return browser;
    };
    menus.said = &surface.said;
    models = std::make_unique<ModelMenuLogic>(menus, model_menu_keys("project"));
    logic->set_models(models.get());
    logic->add_listener(to_models);
  }
  void TearDown() override {
    logic.reset();
    models.reset();
    WorkingFolderTest::TearDown();
  }
  RecordingSurface surface;
  FakeEngine engine;
  NoMenus menus;
  std::unique_ptr<ModelMenuLogic> models;
  // The engine events go to whichever model logic the test has now.
  struct ToModels : EventListener {
    std::unique_ptr<ModelMenuLogic>& models;
    explicit ToModels(std::unique_ptr<ModelMenuLogic>& models) : models(models) {}
    void on_event(const engine::Event& e) override {
      if (models) models->on_event(e);
    }
  } to_models{models};
  std::unique_ptr<FrameLogic> logic;
  std::vector<std::string> opened;
  bool browser = true;
};

Json rate_limit(double five_hour_used, const char* status = "allowed") {
  return {{"status", status}, {"rateLimitType", "five_hour"}, {"utilization", five_hour_used}};
}

}  // namespace

TEST_F(FrameWithModelsTest, TheUsageCommandAnswersOnlyItsLatestRequestOnce) {
  // No engine: at once, without a context figure.
  logic->view_usage();
  EXPECT_EQ(surface.said.back(),
            "Plan usage arrives with Claude's first reply in this window. The usage page is in the Claude menu.");

  logic->set_engine(&engine);
  logic->view_usage();
  logic->view_usage();  // a second quick press
  ASSERT_EQ(engine.usage_tokens.size(), 2u);
  EXPECT_EQ(surface.fallback_ms, CONTEXT_WAIT_MS);
  const auto said = surface.said.size();
  logic->apply_event(ev::ContextUsage{engine.usage_tokens[0], 10.0});
  EXPECT_EQ(surface.said.size(), said);  // the older request is not answered
  logic->apply_event(ev::ContextUsage{engine.usage_tokens[1], 12.5});
  ASSERT_EQ(surface.said.size(), said + 1);
  EXPECT_EQ(surface.said.back().substr(0, 26), "Context: 12 percent full. ");
  surface.fallback();  // the fallback comes second: dropped
  EXPECT_EQ(surface.said.size(), said + 1);

  // The fallback speaks first; the late answer is not spoken but still fills the field.
  logic->view_usage();
  surface.fallback();
  EXPECT_EQ(surface.said.back().rfind("Plan usage arrives", 0), 0u);
  const int refreshes = surface.refreshes;
  logic->apply_event(ev::ContextUsage{engine.usage_tokens[2], 30.0});
  EXPECT_EQ(surface.said.size(), said + 2);
  EXPECT_EQ(surface.refreshes, refreshes + 1);
  EXPECT_EQ(logic->usage_field(), "Usage: context 30%");
}

TEST_F(FrameWithModelsTest, ContextFiguresForTheStatusBarAndPlanUsageFillTheUsageField) {
  logic->set_engine(&engine);
  logic->apply_event(ev::Ready{});
  ASSERT_EQ(engine.usage_tokens.size(), 1u);
  EXPECT_EQ(engine.usage_tokens[0], CONTEXT_FOR_STATUS);
  EXPECT_EQ(logic->usage_field(), "Usage: after first reply");
  logic->apply_event(ev::ContextUsage{CONTEXT_FOR_STATUS, 7.2});
  EXPECT_EQ(logic->usage_field(), "Usage: context 7%");
  const int refreshes = surface.refreshes;
  logic->apply_event(ev::ContextUsage{CONTEXT_FOR_STATUS, 7.2});
  logic->apply_event(ev::ContextUsage{CONTEXT_FOR_STATUS, std::nullopt});
  EXPECT_EQ(surface.refreshes, refreshes);  // nothing new: the figure stays
  EXPECT_EQ(logic->context_percent(), 7.2);
  EXPECT_TRUE(surface.said.empty());

  logic->apply_event(ev::RateLimit{plan_usage::parse(Json{{"nonsense", true}})});
  EXPECT_FALSE(logic->plan_snapshot());
  logic->apply_event(ev::RateLimit{plan_usage::parse(rate_limit(0.4))});
  ASSERT_TRUE(logic->plan_snapshot());
  EXPECT_EQ(surface.refreshes, refreshes + 1);
  const auto lines = surface.lines.size();
  logic->apply_event(ev::RateLimit{plan_usage::parse(rate_limit(0.95, "allowed_warning"))});
  // A limit coming near is written under System and spoken.
  ASSERT_EQ(surface.lines.size(), lines + 1);
  EXPECT_EQ(surface.lines.back().first, "System");
  EXPECT_EQ(surface.said.back(), surface.lines.back().second);

  engine.busy = true;
  logic->show_state();
  engine.busy = false;
  logic->show_state();
  EXPECT_EQ(std::vector<std::string>(surface.statuses.end() - 2, surface.statuses.end()),
            (std::vector<std::string>{"Working", "Ready"}));
}

TEST_F(FrameWithModelsTest, TheWelcomeIsWrittenAtOnceAndSpokenOnceWhenReady) {
  logic->set_engine(&engine);
  logic->show_welcome();
  const std::string expected =
      "You are working on the Website project. Model: Default. Permission mode: Manual. To continue a previous "
      "conversation here, press Control Shift C. What would you like to do?";
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0], (std::pair<std::string, std::string>{"System", expected}));
  EXPECT_TRUE(surface.said.empty());

  // The model list arriving while the welcome is held is named by the spoken welcome, not
  // announced apart.
  logic->apply_event(ev::Models{Json::array({{{"value", "default"}, {"resolvedModel", "claude-opus-4-8"}}})});
  EXPECT_TRUE(surface.said.empty());
  logic->onboarding_under_way = true;
  logic->apply_event(ev::Ready{});
  EXPECT_TRUE(surface.said.empty());  // onboarding speaks it when it ends
  logic->onboarding_under_way = false;
  logic->apply_event(ev::Ready{});
  ASSERT_EQ(surface.said.size(), 1u);
  EXPECT_EQ(surface.said[0],
            "You are working on the Website project. Model: Opus 4.8. Permission mode: Manual. To "
            "continue a previous conversation here, press Control Shift C. What would you like to do?");
  EXPECT_EQ(surface.calls, std::vector<std::string>{"focus_message_box"});
  // One text: the conversation shows the welcome as it was spoken, in the place it had.
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0], (std::pair<std::string, std::string>{"System", surface.said[0]}));
  logic->apply_event(ev::Ready{});
  logic->speak_held_welcome(false);
  EXPECT_EQ(surface.said.size(), 1u);
  EXPECT_FALSE(logic->held_welcome());
}

TEST_F(FrameWithModelsTest, HomeAndTheProjectsFolderAreNotProjects) {
  // The home folder is borrowed for this test and given back at its end.
  struct Restore {
    std::optional<std::string> home = platform::env_var("HOME"), profile = platform::env_var("USERPROFILE");
    ~Restore() {
      platform::set_env_var("HOME", home);
      platform::set_env_var("USERPROFILE", profile);
    }
  } restore;
  for (const std::string& where : {std::string("home"), std::string("projects")}) {
    SCOPED_TRACE(where);
    const auto folder = base_ / where;
    std::filesystem::create_directories(folder);
    if (where == "home") {
      vellora::testing::set_env("HOME", folder.string());
      vellora::testing::set_env("USERPROFILE", folder.string());
    } else {
      save_setting("projects_root", folder.string());
    }
    logic->cwd = folder.string() + "/";
    logic->show_welcome();
    EXPECT_EQ(surface.lines.back().second.rfind(
                  "Vellora is not in a specific project yet. You are currently in " + where + ".", 0),
              0u)
        << surface.lines.back().second;
  }
}

TEST_F(FrameWithModelsTest, TheOneTimeNotesAreToldInOneWelcomeOnly) {
  save_setting("permission_mode", "auto");
  models = std::make_unique<ModelMenuLogic>(menus, model_menu_keys("project"));
  logic->set_models(models.get());
  logic->voice_key = VoiceKeyWords{"double tap Control", "double tap it again"};
  logic->show_welcome();
  const std::string first = surface.lines.back().second;
  EXPECT_NE(first.find("You can speak to this window instead of typing: double tap Control"), std::string::npos);
  EXPECT_NE(first.find(AUTO_MODE_NOTICE), std::string::npos);
  EXPECT_EQ(load_setting(VOICE_INPUT_TOLD.key), true);
  logic->speak_held_welcome(false);
  EXPECT_EQ(load_setting("auto_mode_notice_shown"), true);

  // The next window's welcome has neither.
  ModelMenuLogic next_models(menus, model_menu_keys("project"));
  logic->set_models(&next_models);
  logic->show_welcome();
  const std::string second = surface.lines.back().second;
  EXPECT_EQ(second.find("You can speak"), std::string::npos);
  EXPECT_EQ(second.find(AUTO_MODE_NOTICE), std::string::npos);
  EXPECT_NE(second.find("Permission mode: Auto."), std::string::npos);
  logic->set_models(models.get());
}

TEST_F(FrameWithModelsTest, EngineEventsReachTheModeAndModelChoices) {
  logic->apply_event(ev::PermissionMode{"plan"});
  EXPECT_EQ(surface.said.back(), "Permission mode is now Plan.");
  logic->apply_event(ev::PermissionModeRefused{"auto", "plan", "Auto is not on your plan."});
  EXPECT_EQ(surface.cues.back(), "error");
  EXPECT_EQ(surface.said.back(), "Claude Code refused Auto: Auto is not on your plan. Still in Plan.");
  logic->apply_event(ev::Model{"claude-sonnet-4-6"});
  EXPECT_EQ(surface.said.back(), "Using Sonnet 4.6.");
  logic->apply_event(ev::System{.subtype = "init", .session_id = "s1", .model = "claude-opus-4-8"});
  EXPECT_EQ(surface.said.back(), "Using Opus 4.8.");
  EXPECT_EQ(logic->model_field(), "Model: Opus 4.8");
  EXPECT_EQ(logic->mode_field(), "Mode: Plan");
}

TEST_F(FrameWithModelsTest, NoticesAndWebPages) {
  logic->notify("Something happened.");
  logic->alert("Hosting stopped.", "Remote Control");
  EXPECT_EQ(surface.lines, (std::vector<std::pair<std::string, std::string>>{{"System", "Something happened."},
                                                                             {"Remote Control", "Hosting stopped."}}));
  EXPECT_EQ(surface.said, (std::vector<std::string>{"Something happened.", "Hosting stopped."}));

  logic->open_page(USAGE_URL, "your Claude account usage page", "Account usage");
  EXPECT_EQ(surface.said.back(), "Opening your Claude account usage page in the browser.");
  EXPECT_EQ(surface.lines.size(), 2u);
  browser = false;
  logic->open_page(SUPPORT_URL, "the page about supporting Vellora", "Support");
  EXPECT_EQ(surface.lines.back(),
            (std::pair<std::string, std::string>{"Support", std::string("Could not open a browser automatically. The "
                                                                        "page is ") +
                                                                SUPPORT_URL}));
  EXPECT_EQ(opened, (std::vector<std::string>{USAGE_URL, SUPPORT_URL}));
}

namespace {

// Writes down each event it is handed, with how many lines the transcript had by then.
struct LoggingListener : EventListener {
  LoggingListener(std::string name, std::vector<std::string>& log, const RecordingSurface& surface)
      : name(std::move(name)), log(log), surface(surface) {}
  void on_event(const engine::Event& e) override {
    log.push_back(name + " " + std::to_string(e.index()) + " after " + std::to_string(surface.lines.size()));
  }
  std::string name;
  std::vector<std::string>& log;
  const RecordingSurface& surface;
};

// Holds every reply while `holding`; what it held goes on through the flow on `release`.
struct HoldingFilter : EventFilter {
  void attach(EventFlow& given) override { flow = &given; }
  bool hold(const engine::Event& e) override {
    ++asked;
    if (!holding || !std::holds_alternative<ev::AssistantText>(e)) return false;
    held.push_back(e);
    return true;
  }
  bool holds_prompts() const override { return holding; }
  void release() {
    holding = false;
    for (const auto& e : held) flow->pass_on(e);
    held.clear();
    flow->resume();
  }
  EventFlow* flow = nullptr;
  bool holding = true;
  int asked = 0;
  std::vector<engine::Event> held;
};

std::string tag(const engine::Event& e) { return std::to_string(e.index()); }

}  // namespace

TEST_F(FrameLogicTest, EveryEventGoesToEachListenerInTurnAfterTheWindowsOwnHandling) {
  std::vector<std::string> log;
  LoggingListener first("first", log, surface), second("second", log, surface);
  logic.add_listener(first);
  logic.add_listener(second);
  const std::vector<engine::Event> events = {ev::AssistantText{"A reply", false}, ev::Prompt{"p1", "A prompt"},
                                             ev::RemoteControl{true, std::nullopt, std::nullopt}, ev::Ready{}};
  for (const auto& e : events) logic.apply_event(e);
  // The reply is in the transcript before either listener hears of it; the kinds the window
  // leaves alone reach the listeners all the same.
  EXPECT_EQ(
      log, (std::vector<std::string>{"first " + tag(events[0]) + " after 1", "second " + tag(events[0]) + " after 1",
                                     "first " + tag(events[1]) + " after 1", "second " + tag(events[1]) + " after 1",
                                     "first " + tag(events[2]) + " after 1", "second " + tag(events[2]) + " after 1",
                                     "first " + tag(events[3]) + " after 1", "second " + tag(events[3]) + " after 1"}));
}

TEST_F(FrameLogicTest, TheFilterHoldsEventsAndPromptsAndHandsThemOnPastItself) {
  std::vector<std::string> log;
  LoggingListener listener("listener", log, surface);
  HoldingFilter filter;
  logic.add_listener(listener);
  logic.set_filter(&filter);
  ASSERT_NE(filter.flow, nullptr) << "the filter is given its flow as it is put in place";
  logic.set_engine(&engine);

  const engine::Event reply = ev::AssistantText{"Held reply", false};
  logic.apply_event(reply);
  logic.on_send("typed meanwhile");
  logic.apply_event(ev::Ready{});  // not held, and its drain leaves the prompt queued
  EXPECT_TRUE(surface.lines.empty());
  EXPECT_TRUE(engine.sent.empty());
  EXPECT_EQ(logic.queued(), 1u);
  EXPECT_EQ(log, std::vector<std::string>{"listener " + tag(ev::Ready{}) + " after 0"});

  const int asked = filter.asked;
  filter.release();
  EXPECT_EQ(filter.asked, asked) << "what was held is not put to the filter again";
  EXPECT_EQ(surface.lines,
            (std::vector<std::pair<std::string, std::string>>{{"Claude", "Held reply"}, {"You", "typed meanwhile"}}));
  EXPECT_EQ(engine.sent, std::vector<std::string>{"typed meanwhile"});
  EXPECT_EQ(log.back(), "listener " + tag(reply) + " after 1");

  logic.set_filter(nullptr);
  logic.apply_event(ev::AssistantText{"Straight through", false});
  EXPECT_EQ(filter.asked, asked);
  EXPECT_EQ(surface.lines.back().second, "Straight through");
}

namespace {

ev::System init_of(const std::string& session) {
  ev::System e{"init"};
  e.session_id = session;
  return e;
}

}  // namespace

TEST_F(FrameWithModelsTest, ClaudeCodeEndingIsSpokenAndTheStateSaysItIsNotRunning) {
  logic->set_engine(&engine);
  logic->show_welcome();  // held for `ready`, which never comes
  const std::string welcome = *logic->held_welcome();
  logic->apply_event(ev::Error{"Claude Code could not start: running as root.", true});
  ASSERT_GE(surface.said.size(), 2u);
  EXPECT_EQ(surface.said[surface.said.size() - 2], welcome);
  EXPECT_EQ(surface.said.back(),
            "Claude Code could not start: running as root. Your next message starts Claude Code again.");
  EXPECT_EQ(surface.statuses.back(), NOT_RUNNING_STATE);
  EXPECT_EQ(surface.lines[surface.lines.size() - 2].first, "Error");
  ev::Result aborted;
  aborted.reason = "completed";
  logic->apply_event(aborted);
  EXPECT_EQ(surface.statuses.back(), NOT_RUNNING_STATE);
  logic->apply_event(ev::Status{"Ready"});  // the turn closed as the stream ended
  EXPECT_EQ(surface.statuses.back(), NOT_RUNNING_STATE);
  logic->show_state();
  EXPECT_EQ(surface.statuses.back(), NOT_RUNNING_STATE);
}

TEST_F(FrameLogicTest, APromptAfterClaudeCodeDiedStartsItAgainInTheSameConversation) {
  logic.set_engine(&engine);
  logic.apply_event(init_of("s-1"));
  logic.apply_event(ev::Ready{});
  logic.apply_event(ev::Error{"Claude Code stopped unexpectedly (exit code -9).", true});
  EXPECT_EQ(surface.said.back(),
            "Claude Code stopped unexpectedly (exit code -9). Your next message starts Claude Code again in this "
            "conversation.");

  logic.on_send("are you there");
  EXPECT_TRUE(engine.sent.empty()) << "sent to the engine that ended";
  ASSERT_EQ(surface.restarts.size(), 1u);
  EXPECT_EQ(surface.restarts[0], std::optional<std::string>("s-1"));
  EXPECT_EQ(surface.said.back(),
            "Claude Code had stopped, so it is starting again in this conversation. Your message will be sent when "
            "it is ready.");
  logic.on_send("and this");  // while it starts: queued behind, no second restart
  EXPECT_EQ(surface.restarts.size(), 1u);

  logic.apply_event(ev::Ready{});
  EXPECT_EQ(engine.sent, (std::vector<std::string>{"are you there", "and this"}));
  EXPECT_NE(std::find(surface.said.begin(), surface.said.end(), "Claude Code is running again."), surface.said.end());
  EXPECT_EQ(surface.statuses.back(), "Ready");
}

TEST_F(FrameLogicTest, ClaudeCodeDyingAgainAsItStartsGivesThePromptBackAndSaysWhatToDo) {
  logic.set_engine(&engine);
  logic.apply_event(init_of("s-2"));
  logic.apply_event(ev::Error{"Claude Code stopped unexpectedly (exit code 1).", true});
  logic.on_send("hello");
  logic.apply_event(ev::Error{"Claude Code stopped unexpectedly (exit code 1).", true});
  EXPECT_EQ(surface.drafts, std::vector<std::string>{"hello"});
  EXPECT_EQ(logic.queued(), 0u);
  EXPECT_NE(
      surface.said.back().find("Claude Code stopped again as it started. Your message is back in the message box."),
      std::string::npos)
      << surface.said.back();
  EXPECT_NE(surface.said.back().find("/new"), std::string::npos);
  EXPECT_TRUE(engine.sent.empty());

  // A restart that cannot be made keeps the prompt too.
  surface.restart_works = false;
  logic.on_send("once more");
  EXPECT_EQ(surface.drafts.back(), "once more");
  EXPECT_EQ(logic.queued(), 0u);
}

TEST_F(FrameLogicTest, WithoutClaudeCodeAPromptIsKeptAndTheInstallIsNamed) {
  logic.claude_missing = true;
  logic.on_send("hi there");
  EXPECT_EQ(surface.drafts, std::vector<std::string>{"hi there"});
  EXPECT_EQ(logic.queued(), 0u);
  ASSERT_FALSE(surface.said.empty());
  EXPECT_EQ(surface.said.back(),
            "Claude Code is not installed, so the message could not be sent. It is kept in the message box. To "
            "install Claude Code, choose Check for Claude Code updates from the Claude menu.");
  EXPECT_EQ(surface.statuses.back(), "Claude Code is not installed");
}

TEST_F(FrameLogicTest, RetriesOfAFailingServiceAreToldNoMoreOftenThanTheHeartbeat) {
  logic.set_engine(&engine);
  const auto retry = [](long long attempt, std::optional<long long> status, const std::string& error) {
    ev::System e{"api_retry"};
    e.attempt = attempt;
    e.max_retries = 10;
    e.error_status = status;
    e.error = error;
    return e;
  };
  logic.apply_event(retry(1, 529, "overloaded_error"));
  EXPECT_EQ(surface.said.back(), "Claude's service is overloaded. Claude is trying again (attempt 1 of 10).");
  EXPECT_EQ(surface.lines.back().second, surface.said.back());
  const auto told = surface.said.size();
  now += HEARTBEAT_EVERY - 1;
  logic.apply_event(retry(2, 529, "overloaded_error"));
  EXPECT_EQ(surface.said.size(), told);
  now += 1;
  logic.apply_event(retry(3, 500, "api_error"));
  EXPECT_EQ(surface.said.back(),
            "Claude's service answered with an error (status 500). Claude is trying again (attempt 3 of 10).");
  now += HEARTBEAT_EVERY;
  logic.apply_event(retry(4, std::nullopt, "connection refused"));
  EXPECT_EQ(surface.said.back(), "Claude could not reach its service. Claude is trying again (attempt 4 of 10).");
}

TEST_F(FrameLogicTest, SpokenWordsAreShownAsHeardSentWithTheNoteOrHeldUntilClaudeIsReady) {
  logic.role = "assistant";
  VoicedLogic voiced(logic);
  const auto& own_voice = voiced.speaker->said;
  // Not ready: held, and said so in the Assistant's own voice.
  logic.send_spoken("what time is it", false);
  EXPECT_EQ(own_voice, std::vector<std::string>{SPOKEN_QUEUED});
  EXPECT_TRUE(surface.said.empty()) << "not through the screen reader";
  logic.set_engine(&engine);
  logic.apply_event(ev::Ready{});
  ASSERT_EQ(engine.sent, std::vector<std::string>{voice::wrap("what time is it")});
  ASSERT_FALSE(surface.lines.empty());
  EXPECT_EQ(surface.lines.back().second, "what time is it") << "shown without the note";

  // Ready: sent at once, nothing said.
  logic.send_spoken("and the date", false);
  EXPECT_EQ(engine.sent.back(), voice::wrap("and the date"));
  EXPECT_EQ(own_voice.size(), 1u);

  // In place of a turn being interrupted: held without a word until that turn closes.
  logic.apply_event(ev::Busy{true});
  engine.busy = true;
  logic.send_spoken("no, the weather", true);
  EXPECT_EQ(engine.sent.back(), voice::wrap("and the date"));
  EXPECT_EQ(own_voice.size(), 1u);
  engine.busy = false;
  logic.apply_event(ev::Busy{false});
  EXPECT_EQ(engine.sent.back(), voice::wrap("no, the weather"));
  EXPECT_EQ(surface.lines.back().second, "no, the weather");
}

TEST_F(FrameLogicTest, ASpokenTurnIsAnsweredInTheAssistantsVoiceAndATypedOneThroughTheScreenReader) {
  logic.role = "assistant";
  VoicedLogic voiced(logic);
  const auto& own_voice = voiced.speaker->said;
  logic.set_engine(&engine);
  logic.apply_event(ev::Ready{});
  const auto reader_said = surface.said.size();

  // Spoken: the reply sentence by sentence in the Assistant's voice, written but not handed
  // to the screen reader, and its good end says nothing more.
  voiced.turns.heard("what time is it");
  ASSERT_EQ(engine.sent.back(), voice::wrap("what time is it"));
  logic.apply_event(ev::Busy{true});
  logic.apply_event(ev::TextDelta{"It is noon. Lun", false});
  logic.apply_event(ev::TextDelta{"ch?", false});
  logic.apply_event(ev::AssistantText{"It is noon. Lunch?", false});
  logic.apply_event(ev::TextBlockEnd{false});
  logic.apply_event(completed());
  logic.apply_event(ev::Busy{false});
  EXPECT_EQ(own_voice, (std::vector<std::string>{"It is noon.", "Lunch?"}));
  EXPECT_TRUE(surface.replies.empty());
  EXPECT_EQ(surface.said.size(), reader_said);
  EXPECT_EQ(surface.lines.back(), std::make_pair(std::string("Claude"), std::string("It is noon. Lunch?")));

  // Typed: the screen reader's, as in any window; the voice says nothing.
  logic.on_send("and tomorrow");
  logic.apply_event(ev::Busy{true});
  logic.apply_event(ev::TextDelta{"Rain.", false});
  logic.apply_event(ev::AssistantText{"Rain.", false});
  logic.apply_event(ev::TextBlockEnd{false});
  logic.apply_event(completed());
  logic.apply_event(ev::Busy{false});
  EXPECT_EQ(surface.replies, std::vector<std::string>{"Rain."});
  EXPECT_EQ(own_voice.size(), 2u);

  // A spoken turn with no reply ends with "Done." in the voice, and nothing from the window.
  voiced.turns.heard("hmm");
  logic.apply_event(ev::Busy{true});
  logic.apply_event(completed());
  logic.apply_event(ev::Busy{false});
  EXPECT_EQ(own_voice.back(), DONE_SAID);
  EXPECT_EQ(surface.said.size(), reader_said);
}

TEST_F(FrameLogicTest, TheAssistantsSpokenTurnHasAFullVolumeCueEveryTwoSeconds) {
  struct Case {
    const char* role;
    bool spoken;
    int seconds;
    int heartbeats;
    int full;
  };
  for (const auto& c : std::vector<Case>{{"assistant", true, 1, 0, 0},
                                         {"assistant", true, 2, 0, 1},
                                         {"assistant", true, 7, 0, 3},
                                         {"assistant", false, 7, 1, 0},
                                         {"project", false, 8, 2, 0}}) {
    SCOPED_TRACE(std::string(c.role) + (c.spoken ? " spoken " : " typed ") + std::to_string(c.seconds));
    RecordingSurface s;
    FrameLogic l(s);
    FakeEngine e;
    double t = 50;
    l.clock = [&] { return t; };
    l.role = c.role;
    l.set_engine(&e);
    std::optional<VoicedLogic> voiced;
    if (std::string(c.role) == "assistant") voiced.emplace(l);
    if (c.spoken) {
      voiced->turns.heard("hello");
    } else {
      l.on_send("hello");
    }
    l.apply_event(ev::Busy{true});
    for (int i = 1; i <= c.seconds; ++i) {
      t = 50 + i + 0.01;
      l.on_activity_tick();
    }
    EXPECT_EQ(s.heartbeats, c.heartbeats);
    EXPECT_EQ(s.full_heartbeats, c.full);
    // The next turn, typed, has the typed timing again.
    l.apply_event(ev::Busy{false});
    l.on_send("typed now");
    l.apply_event(ev::Busy{true});
    const int before = s.full_heartbeats;
    for (int i = 1; i <= 4; ++i) {
      t += 1;
      l.on_activity_tick();
    }
    EXPECT_EQ(s.full_heartbeats, before);
  }
}
