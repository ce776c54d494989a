// The window's one engine owner on the real Claude Code, against the loopback Messages API
// stand-in: each engine it builds is lent to every borrower once started and taken back
// before it goes, and what an engine raised is never applied once another has replaced it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/engine_harness.h"
#include "platform/workers.h"
#include "store/store_fixture.h"
#include "support/messages_api.h"
#include "ui/gui_post.h"
#include "ui/gui_util.h"
#include "ui/main_window/window_engine.h"

using namespace vellora;
using namespace vellora::test;

namespace {

class WindowEngineTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    exe = real_claude_path();
    if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
    use_claude_env(api, home.str());
  }
  void TearDown() override {
    owner.reset();
    alive.reset();
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
    WorkingFolderTest::TearDown();
  }

  engine::EngineSettings settings() {
    engine::EngineSettings s;
    s.cwd = folder.str();
    s.cli_path = exe;
    return s;
  }
  static engine::PermissionHandler refuse_all() {
    return [](std::string, nlohmann::json, nlohmann::json) -> asio::awaitable<engine::PermissionAnswer> {
      co_return engine::PermissionAnswer::refused();
    };
  }
  // The owner, with each applied event's texts and readiness noted.
  void make_owner() {
    owner = std::make_unique<ui::WindowEngine>(alive.weak(), [this](const engine::Event& event) {
      if (std::holds_alternative<engine::ev::Ready>(event)) ++readies;
      if (const auto* text = std::get_if<engine::ev::AssistantText>(&event)) texts.push_back(text->text);
    });
  }
  bool heard(const std::string& text) const {
    for (const auto& t : texts) {
      if (t.find(text) != std::string::npos) return true;
    }
    return false;
  }

  MessagesApi api;
  TempFolder home;
  TempFolder folder;
  std::string exe;
  ui::AliveToken alive;
  std::unique_ptr<ui::WindowEngine> owner;
  int readies = 0;
  std::vector<std::string> texts;
};

}  // namespace

TEST_F(WindowEngineTest, EachEngineIsLentToEveryBorrowerOnceStartedAndTakenBackBeforeItGoes) {
  make_owner();
  std::vector<std::string> first, second;
  auto note = [this](std::vector<std::string>& into) {
    return [this, &into](engine::Engine* engine) {
      if (!engine) {
        into.push_back("none");
        return;
      }
      // Lent only once it has started, and it is the owner's engine.
      into.push_back(engine == owner->get() ? "the engine" : "another engine");
    };
  };
  owner->lend_to(note(first));
  EXPECT_TRUE(first.empty()) << "no engine yet, so nothing is lent";

  owner->build(settings(), refuse_all());
  ASSERT_TRUE(pump_until([&] { return readies == 1; }, 90));
  engine::Engine* built = owner->get();
  ASSERT_NE(built, nullptr);

  // A borrower that comes later hears of the engine there is at once.
  owner->lend_to(note(second));
  EXPECT_EQ(second, (std::vector<std::string>{"the engine"}));

  owner->build(settings(), refuse_all());
  ASSERT_TRUE(pump_until([&] { return readies == 2; }, 90));
  EXPECT_EQ(first, (std::vector<std::string>{"the engine", "none", "the engine"}));
  EXPECT_EQ(second, (std::vector<std::string>{"the engine", "none", "the engine"}));

  owner->shut_down();
  EXPECT_EQ(owner->get(), nullptr);
  EXPECT_EQ(first.back(), "none");
  EXPECT_EQ(second.back(), "none");
}

TEST_F(WindowEngineTest, WhatAReplacedEngineRaisedIsNeverApplied) {
  api.on_prompt("Greet me", ApiAnswer::text("Hello from the first engine."), 2);
  std::size_t turns = 0;
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced before its events are applied" : "kept");
    make_owner();
    texts.clear();
    readies = 0;
    owner->build(settings(), refuse_all());
    ASSERT_TRUE(pump_until([&] { return readies == 1; }, 90));
    ASSERT_TRUE(owner->get()->send("Greet me"));
    // The turn runs to its end while the window's thread applies nothing, so all of its
    // events wait in the window's queue.
    ASSERT_TRUE(api.wait_answered(++turns, std::chrono::seconds(90)));
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (owner->get()->is_busy() && std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(owner->get()->is_busy()) << "the turn never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!replaced) {
      EXPECT_TRUE(pump_until([&] { return heard("Hello from the first engine."); }, 10));
    } else {
      owner->build(settings(), refuse_all());
      ASSERT_TRUE(pump_until([&] { return readies == 2; }, 90)) << "the second engine never became ready";
      pump();
      EXPECT_FALSE(heard("Hello from the first engine."));
    }
    owner.reset();
    pump();
  }
}
