// Remote Control hosting over a scripted engine: the window records what it was asked and
// shown, the test plays the engine's answers, and the peer pipe's requests come from real
// threads while the test's own thread stands for the GUI thread.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

#include "projects/remote_names.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/fake_engine.h"
#include "window_logic/gui_queue.h"
#include "window_logic/main_window/main_frame.h"
#include "window_logic/main_window/model_menus.h"
#include "window_logic/main_window/remote_control.h"
#include "window_logic/recording_surface.h"

using namespace vellora;
using vellora::test::GuiQueue;
namespace ev = vellora::engine::ev;
using namespace std::chrono_literals;

namespace {

struct ScriptedWindow : RemoteSurface {
  bool engine = true;
  bool paused = false;
  std::string folder = "/projects/Garden";
  bool clipboard_works = true;
  std::vector<std::pair<bool, std::string>> requests;  // (enable, listed name)
  std::vector<std::string> statuses, copied, notices, alerts;
  std::vector<bool> explanations;  // copied flag of each explanation shown
  int titles = 0;
  int greetings = 0;

  bool has_engine() const override { return engine; }
  void request_remote(bool enable, const std::string& name) override { requests.emplace_back(enable, name); }
  bool engine_paused() const override { return paused; }
  std::string cwd() const override { return folder; }
  void refresh_title() override { ++titles; }
  void set_status(const std::string& text) override { statuses.push_back(text); }
  void notify(const std::string& text, const std::string& speaker) override {
    EXPECT_EQ(speaker, REMOTE_SPEAKER);
    notices.push_back(text);
  }
  void alert(const std::string& text, const std::string& title) override {
    EXPECT_EQ(title, REMOTE_SPEAKER);
    alerts.push_back(text);
  }
  void send_launcher_opening() override { ++greetings; }
  bool copy_link(const std::string& link) override {
    if (!clipboard_works) return false;
    copied.push_back(link);
    return true;
  }
  void explain(bool with_link) override { explanations.push_back(with_link); }
};

ev::RemoteControl hosting(std::optional<std::string> url = "https://example.invalid/s/abc") {
  return {true, std::move(url), std::nullopt};
}
ev::RemoteControl stopped() { return {false, std::nullopt, std::nullopt}; }
ev::RemoteControl refused(const std::string& error) { return {false, std::nullopt, error}; }

class RemoteControlTest : public vellora::testing::WorkingFolderTest {
 protected:
  std::unique_ptr<RemoteControl> make(bool automatic = false, bool launcher = false) {
    auto made = std::make_unique<RemoteControl>(window, gui.poster(), automatic, launcher);
    made->set_peer_wait(25s);
    return made;
  }
  // A peer's request made on a thread of its own while this thread serves the window.
  std::future<std::optional<peers::RemoteAnswer>> ask(RemoteControl& remote, const std::string& folder) {
    return std::async(std::launch::async, [&remote, folder] { return remote.peer_turn_on(folder); });
  }
  std::optional<peers::RemoteAnswer> answer_of(std::future<std::optional<peers::RemoteAnswer>>& pending) {
    EXPECT_TRUE(gui.run_until([&] { return pending.wait_for(0s) == std::future_status::ready; }));
    return pending.get();
  }
  ScriptedWindow window;
  GuiQueue gui;
};

TEST_F(RemoteControlTest, TheFirstSwitchOnExplainsOnceAndLaterOnesGiveTheNotice) {
  auto remote = make();
  // A first attempt that Claude Code refuses leaves the explanation due.
  remote->on_menu();
  ASSERT_EQ(window.requests.size(), 1u);
  EXPECT_TRUE(window.requests[0].first);
  EXPECT_EQ(window.requests[0].second, "Vellora: Garden on " + pc_name());
  EXPECT_EQ(window.statuses.back(), "Turning Remote Control on...");
  remote->on_answer(refused("Remote Control is not enabled for your account."));
  EXPECT_FALSE(remote->active());
  EXPECT_EQ(window.alerts.back(),
            "Could not turn Remote Control on. Claude said: Remote Control is not enabled for your account.");
  EXPECT_EQ(window.statuses.back(), "Remote Control is off");
  EXPECT_FALSE(read(REMOTE_EXPLAINED));

  remote->on_menu();
  remote->on_answer(hosting());
  EXPECT_TRUE(remote->active());
  EXPECT_EQ(window.titles, 1);
  EXPECT_EQ(window.explanations, std::vector<bool>{true});
  EXPECT_TRUE(window.notices.empty()) << "the explanation stands in for the notice";
  EXPECT_TRUE(read(REMOTE_EXPLAINED));
  EXPECT_EQ(window.statuses.back(), "Remote Control is on");

  remote->on_menu();  // off
  EXPECT_FALSE(window.requests.back().first);
  EXPECT_EQ(window.statuses.back(), "Turning Remote Control off...");
  EXPECT_TRUE(remote->active()) << "hosting stays as confirmed until the engine answers";
  remote->on_answer(stopped());
  EXPECT_FALSE(remote->active());
  EXPECT_FALSE(remote->url());
  EXPECT_EQ(window.notices.back(), REMOTE_OFF_NOTICE);

  remote->on_menu();
  remote->on_answer(hosting());
  EXPECT_EQ(window.explanations.size(), 1u);
  EXPECT_EQ(window.notices.back(), remote_on_notice(true));
  EXPECT_NE(remote_on_notice(true).find("The session link is copied to the clipboard."), std::string::npos);
}

TEST_F(RemoteControlTest, TheLinkGoesToTheClipboardOnlyWhenTheUserAskedForHosting) {
  save(REMOTE_EXPLAINED, true);
  struct Case {
    const char* name;
    bool from_menu;
    std::optional<std::string> url;
    bool clipboard_works;
    bool copied;
  };
  const Case cases[] = {
      {"asked from the menu", true, "https://example.invalid/s/1", true, true},
      {"no link in the answer", true, std::nullopt, true, false},
      {"the clipboard is held elsewhere", true, "https://example.invalid/s/2", false, false},
      {"asked again by itself for a new engine", false, "https://example.invalid/s/3", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = ScriptedWindow();
    window.clipboard_works = c.clipboard_works;
    auto remote = make(/*automatic=*/!c.from_menu);
    if (c.from_menu) {
      remote->on_menu();
    } else {
      remote->on_ready();
    }
    ASSERT_EQ(window.requests.size(), 1u);
    remote->on_answer(hosting(c.url));
    EXPECT_EQ(remote->url(), c.url);
    EXPECT_EQ(window.copied.size(), c.copied ? 1u : 0u);
    ASSERT_FALSE(window.notices.empty());
    EXPECT_EQ(window.notices.back(), remote_on_notice(c.copied));
  }
  // The explanation's clipboard paragraph follows the same rule.
  EXPECT_NE(remote_explanation(true).find("The link to this session is on the clipboard."), std::string::npos);
  EXPECT_EQ(remote_explanation(false).find("clipboard"), std::string::npos);
}

TEST_F(RemoteControlTest, WithoutAnEngineTheMenuOnlySaysSo) {
  window.engine = false;
  auto remote = make();
  remote->on_menu();
  EXPECT_TRUE(window.requests.empty());
  EXPECT_EQ(window.notices, std::vector<std::string>{REMOTE_NEEDS_ENGINE});
}

TEST_F(RemoteControlTest, OnlyATroubledLinkToThePhoneIsReportedWhileHosting) {
  auto remote = make();
  remote->on_bridge_state("reconnecting");  // not hosting: nothing
  remote->on_menu();
  remote->on_answer(hosting());
  for (const char* quiet : {"ready", "connected"}) remote->on_bridge_state(quiet);
  EXPECT_TRUE(window.alerts.empty());
  remote->on_bridge_state("reconnecting");
  EXPECT_EQ(window.alerts, std::vector<std::string>{"Remote Control connection: reconnecting."});
}

TEST_F(RemoteControlTest, TheWindowsEventsReachItAndItsEndedNoticeStaysInTheSpokenWelcome) {
  struct NoMenus : ModelMenuView {
    bool confirm_mode(const std::string&) override { return true; }
    void announce(const std::string&) override {}
    void refresh_status_fields() override {}
    void sync() override {}
    void options_replaced() override {}
    void update_effort_availability() override {}
  } menus;
  vellora::test::RecordingSurface surface;
  vellora::test::FakeEngine engine;
  ModelMenuLogic models(menus, model_menu_keys("project"));
  FrameLogic logic(surface);
  auto remote = make();
  logic.set_models(&models);
  logic.set_remote(remote.get());
  logic.add_listener(models);
  logic.add_listener(*remote);
  logic.set_engine(&engine);

  remote->on_menu();
  logic.apply_event(hosting());
  ASSERT_TRUE(remote->active());
  logic.apply_event(ev::System{.subtype = "bridge_state", .state = "reconnecting"});
  EXPECT_EQ(window.alerts, std::vector<std::string>{"Remote Control connection: reconnecting."});

  // The next conversation's welcome tells that hosting ended, and still does when the model
  // list, coming before `ready`, names the model in it afresh.
  remote->on_engine_replaced();
  logic.show_welcome();
  EXPECT_NE(surface.lines.back().second.find(REMOTE_ENDED_NOTICE), std::string::npos);
  logic.apply_event(ev::Models{nlohmann::json::array({{{"value", "default"}, {"resolvedModel", "claude-opus-4-8"}}})});
  const std::size_t asked = window.requests.size();
  logic.apply_event(ev::Ready{});
  ASSERT_EQ(surface.said.size(), 1u);
  EXPECT_NE(surface.said[0].find("Model: Opus 4.8."), std::string::npos) << surface.said[0];
  EXPECT_NE(surface.said[0].find(REMOTE_ENDED_NOTICE), std::string::npos) << surface.said[0];
  EXPECT_EQ(window.requests.size(), asked) << "an ordinary window does not switch hosting on again by itself";
}

TEST_F(RemoteControlTest, ANewEngineEndsHostingAndOnlyAnOrdinaryWindowSaysSo) {
  struct Case {
    const char* name;
    bool automatic;
    bool launcher;
  };
  for (const Case c : {Case{"ordinary", false, false}, Case{"automatic", true, false}, Case{"launcher", true, true}}) {
    SCOPED_TRACE(c.name);
    window = ScriptedWindow();
    auto remote = make(c.automatic, c.launcher);
    if (c.automatic) {
      remote->on_ready();
    } else {
      remote->on_menu();
    }
    remote->on_answer(hosting());
    ASSERT_TRUE(remote->active());
    remote->on_engine_replaced();
    EXPECT_FALSE(remote->active());
    EXPECT_FALSE(remote->url());
    EXPECT_EQ(window.titles, 2) << "on, then off again";
    const auto notice = remote->take_ended_notice();
    EXPECT_EQ(notice.has_value(), !c.automatic);
    if (notice) {
      EXPECT_EQ(*notice, REMOTE_ENDED_NOTICE);
    }
    EXPECT_FALSE(remote->take_ended_notice()) << "taken once";
    const std::size_t asked = window.requests.size();
    remote->on_ready();
    EXPECT_EQ(window.requests.size(), asked + (c.automatic ? 1 : 0));
  }
}

TEST_F(RemoteControlTest, TheLauncherGreetsOncePerEngineWhenHostingIsFirstConfirmed) {
  auto remote = make(true, true);
  EXPECT_EQ(remote->listed_name(), launcher_name());
  remote->on_ready();
  EXPECT_EQ(window.requests.back().second, launcher_name());
  remote->on_answer(hosting());
  remote->on_answer(hosting());
  EXPECT_EQ(window.greetings, 1);
  remote->on_engine_replaced();
  remote->on_ready();
  remote->on_answer(hosting());
  EXPECT_EQ(window.greetings, 2);
}

TEST_F(RemoteControlTest, SwitchingOffByHandStopsTheAutomaticAsking) {
  auto remote = make(true);
  remote->on_ready();
  remote->on_answer(hosting());
  remote->on_menu();
  remote->on_answer(stopped());
  EXPECT_FALSE(remote->automatic());
  remote->on_engine_replaced();
  const std::size_t asked = window.requests.size();
  remote->on_ready();
  EXPECT_EQ(window.requests.size(), asked);
}

TEST_F(RemoteControlTest, AnUpdatesPauseAsksAgainAfterwardsWithoutSayingItEnded) {
  auto remote = make();
  remote->on_menu();
  remote->on_answer(hosting());
  remote->on_engine_paused();
  EXPECT_FALSE(remote->active());
  remote->on_ready();  // the engine the update's resume builds
  ASSERT_EQ(window.requests.size(), 2u);
  EXPECT_TRUE(window.requests.back().first);
  EXPECT_FALSE(remote->take_ended_notice());
  remote->on_answer(hosting());
  EXPECT_EQ(window.copied.size(), 1u) << "the link is not copied again on the automatic re-enable";
  remote->on_ready();
  EXPECT_EQ(window.requests.size(), 2u) << "restored once only";
}

TEST_F(RemoteControlTest, APeersRequestIsAnsweredForThisFolderOnly) {
  auto remote = make();
  // Another folder: nothing, at once, so the pipe tries the next host.
  EXPECT_EQ(remote->peer_turn_on("/projects/Orchard"), std::nullopt);
  // The same folder spelled differently (letter case, a trailing separator, a "." part).
  auto pending = ask(*remote, "/projects/./GARDEN/");
  ASSERT_TRUE(gui.run_until([&] { return !window.requests.empty(); }));
  EXPECT_TRUE(window.explanations.empty());
  remote->on_answer(hosting());
  auto answer = answer_of(pending);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->on);
  EXPECT_EQ(answer->name, remote->listed_name());
  EXPECT_TRUE(window.explanations.empty()) << "no explanation for a peer's request";
  EXPECT_TRUE(window.copied.empty());
  // While hosting, at once, without asking the engine again.
  auto again = ask(*remote, window.folder);
  answer = answer_of(again);
  EXPECT_TRUE(answer && answer->on);
  EXPECT_EQ(window.requests.size(), 1u);
}

TEST_F(RemoteControlTest, APeerHearsWhyHostingDidNotComeOn) {
  struct Case {
    const char* name;
    std::function<void(ScriptedWindow&)> before;
    std::function<void(RemoteControl&)> engine_does;  // once the request reached the engine
    std::string reason;
  };
  const Case cases[] = {
      {"the engine is paused for an update", [](ScriptedWindow& w) { w.paused = true; }, nullptr, PEER_REASON_UPDATING},
      {"no engine", [](ScriptedWindow& w) { w.engine = false; }, nullptr, PEER_REASON_NOT_RUNNING},
      {"Claude Code refuses", nullptr, [](RemoteControl& r) { r.on_answer(refused("Not signed in.")); },
       "Claude said: Not signed in."},
      {"Claude Code answers off", nullptr, [](RemoteControl& r) { r.on_answer(stopped()); }, PEER_REASON_SWITCHED_OFF},
      {"a new conversation replaces the engine", nullptr, [](RemoteControl& r) { r.on_engine_replaced(); },
       PEER_REASON_REPLACED},
      {"no answer in time", nullptr, [](RemoteControl&) {}, PEER_REASON_TIMED_OUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = ScriptedWindow();
    if (c.before) c.before(window);
    auto remote = make();
    remote->set_peer_wait(c.reason == PEER_REASON_TIMED_OUT ? 300ms : 25s);
    auto pending = ask(*remote, window.folder);
    if (c.engine_does) {
      ASSERT_TRUE(gui.run_until([&] { return !window.requests.empty(); }));
      c.engine_does(*remote);
    }
    const auto answer = answer_of(pending);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->on);
    EXPECT_EQ(answer->reason, c.reason);
    EXPECT_FALSE(remote->active());
  }
}

TEST_F(RemoteControlTest, ARequestThatOutlivesItsWindowTimesOutInsteadOfReachingIt) {
  auto remote = make();
  remote->set_peer_wait(300ms);
  const auto host = remote->peer_host();
  auto pending = std::async(std::launch::async, [host, folder = window.folder] { return (*host)(folder); });
  remote.reset();  // the window closes before its GUI thread takes the request
  const auto answer = answer_of(pending);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->reason, PEER_REASON_TIMED_OUT);
  EXPECT_TRUE(window.requests.empty());
}

}  // namespace
