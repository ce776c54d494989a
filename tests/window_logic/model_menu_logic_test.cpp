// The window's permission mode, model and effort choices: what each choice says, saves and
// asks of the engine, Claude Code's own moves and refusals, and the texts of the status bar
// and the welcome, in a fresh working folder per test.
#include <gtest/gtest.h>

#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/fake_engine.h"
#include "window_logic/main_window/model_menus.h"

using namespace vellora;
using vellora::test::FakeEngine;
using Json = nlohmann::json;

namespace {

struct RecordingView : ModelMenuView {
  std::vector<std::string> said, asked;
  std::vector<std::pair<std::string, std::string>> alerts;  // (title, text)
  bool agree = true;
  int syncs = 0, refreshes = 0, rebuilds = 0, effort_updates = 0;

  bool confirm_mode(const std::string& mode) override {
    asked.push_back(mode);
    return agree;
  }
  void announce(const std::string& text) override { said.push_back(text); }
  void alert(const std::string& text, const std::string& title) override { alerts.emplace_back(title, text); }
  void refresh_status_fields() override { ++refreshes; }
  void sync() override { ++syncs; }
  void options_replaced() override { ++rebuilds; }
  void update_effort_availability() override { ++effort_updates; }
};

// Claude Code's model list as the handshake gives it.
Json cli_models() {
  return Json::array({
      {{"value", "default"},
       {"displayName", "Default"},
       {"resolvedModel", "claude-opus-4-8"},
       {"supportsEffort", true},
       {"supportedEffortLevels", {"low", "medium", "high"}}},
      {{"value", "haiku"}, {"displayName", "Haiku"}, {"resolvedModel", "claude-haiku-4-5"}, {"supportsEffort", false}},
      {{"value", "sonnet"},
       {"displayName", "Sonnet"},
       {"resolvedModel", "claude-sonnet-4-6"},
       {"supportsEffort", true},
       {"supportedEffortLevels", {"low", "medium", "high", "max"}}},
  });
}

class ModelMenuLogicTest : public vellora::testing::WorkingFolderTest {
 protected:
  std::unique_ptr<ModelMenuLogic> make(const std::string& role = "project") {
    auto logic = std::make_unique<ModelMenuLogic>(view, model_menu_keys(role));
    logic->set_engine(&engine);
    return logic;
  }
  RecordingView view;
  FakeEngine engine;
};

}  // namespace

TEST_F(ModelMenuLogicTest, NextModeCyclesTheFourEverydayModesAndLeavesTheOthersForManual) {
  auto logic = make();
  EXPECT_EQ(logic->mode(), "default");
  for (int i = 0; i < 4; ++i) logic->cycle_mode();
  EXPECT_EQ(view.said, (std::vector<std::string>{"Permission mode: Accept edits.", "Permission mode: Plan.",
                                                 "Permission mode: Auto.", "Permission mode: Manual."}));
  EXPECT_EQ(engine.changes, (std::vector<std::string>{"mode:acceptEdits", "mode:plan", "mode:auto", "mode:default"}));
  EXPECT_TRUE(view.asked.empty());

  for (const char* from : {"bypassPermissions", "dontAsk", "someNewMode"}) {
    SCOPED_TRACE(from);
    logic->note_cli_mode(from);
    logic->cycle_mode();
    EXPECT_EQ(logic->mode(), "default");
  }
  EXPECT_EQ(load_setting("permission_mode"), "default");
}

TEST_F(ModelMenuLogicTest, TheRiskyModesAreConfirmedFirst) {
  auto logic = make();
  // Toggle Bypass in Manual asks; Cancel leaves Manual and says nothing.
  view.agree = false;
  logic->toggle_bypass();
  EXPECT_EQ(view.asked, std::vector<std::string>{"bypassPermissions"});
  EXPECT_EQ(logic->mode(), "default");
  EXPECT_TRUE(view.said.empty());
  EXPECT_TRUE(engine.changes.empty());

  // Don't ask chosen in the menu and cancelled: the marks go back to the mode in force.
  const int syncs = view.syncs;
  logic->choose_mode("dontAsk");
  EXPECT_EQ(view.syncs, syncs + 1);
  EXPECT_EQ(logic->mode(), "default");
  EXPECT_TRUE(load_setting("permission_mode").is_null());

  // Enable applies it; toggling again goes straight back to Manual.
  view.agree = true;
  logic->toggle_bypass();
  EXPECT_EQ(logic->mode(), "bypassPermissions");
  EXPECT_EQ(view.said.back(), "Permission mode: Bypass permissions.");
  EXPECT_EQ(load_setting("permission_mode"), "bypassPermissions");
  view.asked.clear();
  logic->toggle_bypass();
  EXPECT_TRUE(view.asked.empty());
  EXPECT_EQ(view.said.back(), "Permission mode: Manual.");

  // Plan from the menu needs no confirmation.
  logic->choose_mode("plan");
  EXPECT_TRUE(view.asked.empty());
  EXPECT_EQ(engine.changes.back(), "mode:plan");
}

TEST_F(ModelMenuLogicTest, ConfirmationWording) {
  EXPECT_EQ(mode_confirm_caption("bypassPermissions"), "Enable Bypass permissions mode?");
  EXPECT_EQ(mode_confirm_message("bypassPermissions"),
            "Bypass permissions runs every tool without asking, including commands and file changes. Only use it if "
            "you are certain about what Claude will do.\n\nEnable Bypass permissions?");
  EXPECT_EQ(mode_confirm_caption("dontAsk"), "Enable Don't ask mode?");
  EXPECT_EQ(mode_confirm_message("dontAsk").substr(0, 38), "Don't ask never shows an approval dial");
  EXPECT_TRUE(needs_confirmation("dontAsk"));
  EXPECT_FALSE(needs_confirmation("auto"));
}

TEST_F(ModelMenuLogicTest, AMoveByClaudeCodeIntoAModeThatAsksNothingIsAnAlert) {
  auto logic = make();
  logic->opening_mode();
  struct Case {
    std::string mode;
    std::string sentence;
    bool alert;
  } cases[] = {{"bypassPermissions", "Permission mode is now Bypass permissions.", true},
               {"dontAsk", "Permission mode is now Don't ask.", true},
               {"plan", "Permission mode is now Plan.", false},
               {"default", "Permission mode is now Manual.", false}};
  for (const auto& c : cases) {
    view.said.clear();
    view.alerts.clear();
    logic->note_cli_mode(c.mode);
    if (c.alert) {
      EXPECT_TRUE(view.said.empty()) << c.mode;
      EXPECT_EQ(view.alerts, (std::vector<std::pair<std::string, std::string>>{{"Permission mode", c.sentence}}))
          << c.mode;
    } else {
      EXPECT_TRUE(view.alerts.empty()) << c.mode;
      EXPECT_EQ(view.said, std::vector<std::string>{c.sentence}) << c.mode;
    }
    EXPECT_EQ(logic->mode(), c.mode);
  }
}

TEST_F(ModelMenuLogicTest, ModesClaudeCodeMovesToOrSetForOneConversationAreNotSaved) {
  save_setting("permission_mode", "plan");
  auto logic = make();
  EXPECT_EQ(logic->opening_mode(), "plan");
  // Out of Plan once a plan is approved.
  logic->note_cli_mode("acceptEdits");
  EXPECT_EQ(view.said.back(), "Permission mode is now Accept edits.");
  EXPECT_EQ(logic->mode_field_text(), "Mode: Accept edits");
  logic->set_for_conversation("auto");
  EXPECT_EQ(engine.changes.back(), "mode:auto");
  EXPECT_EQ(view.said.back(), "Permission mode is now Auto.");
  EXPECT_EQ(load_setting("permission_mode"), "plan");
  // The next conversation opens in the saved mode again.
  EXPECT_EQ(logic->opening_mode(), "plan");
  EXPECT_EQ(logic->mode(), "plan");
}

TEST_F(ModelMenuLogicTest, Refusals) {
  struct Case {
    const char* name;
    const char* saved;  // the saved mode before
    const char* refused;
    std::optional<std::string> now;
    const char* said;
    const char* mode_after;  // the mode in force after
    const char* saved_after;
  };
  const std::vector<Case> cases = {
      {"a later choice replaced it", "default", "auto", std::nullopt,
       "Claude Code refused Auto: not available on this plan.", "plan", "default"},
      {"the saved mode", "auto", "auto", std::string("default"),
       "Claude Code refused Auto: not available on this plan. Still in Manual.", "default", "default"},
      {"a mode for this conversation only", "acceptEdits", "auto", std::string("acceptEdits"),
       "Claude Code refused Auto: not available on this plan. Still in Accept edits.", "acceptEdits", "acceptEdits"},
      {"still in a mode without a name", "auto", "auto", std::string("weird"),
       "Claude Code refused Auto: not available on this plan. Still in Manual.", "default", "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_setting("permission_mode", c.saved);
    RecordingView v;
    ModelMenuLogic logic(v, model_menu_keys("project"));
    logic.note_cli_mode("plan");  // whatever is in force before the refusal
    logic.mode_refused(c.refused, c.now, "not available on this plan..");
    EXPECT_EQ(v.said.back(), c.said);
    EXPECT_EQ(logic.mode(), c.mode_after);
    EXPECT_EQ(load_setting("permission_mode"), c.saved_after);
  }
}

TEST_F(ModelMenuLogicTest, SavedChoicesAreReadByRoleAndCheckedOnTheWayIn) {
  struct Case {
    const char* role;
    Json settings;
    const char* mode;
    std::optional<std::string> model;
    std::optional<std::string> effort;
    bool auto_notice;
  };
  const std::vector<Case> cases = {
      {"project", Json::object(), "default", std::nullopt, std::nullopt, false},
      {"project",
       {{"permission_mode", "nonsense"}, {"model", "sonnet"}, {"effort", "extreme"}},
       "default",
       "sonnet",
       std::nullopt,
       false},
      {"project", {{"permission_mode", "auto"}, {"effort", "high"}}, "auto", std::nullopt, "high", true},
      {"project",
       {{"permission_mode", "auto"}, {"auto_mode_notice_shown", true}},
       "auto",
       std::nullopt,
       std::nullopt,
       false},
      {"project", {{"model", "bad model; rm"}}, "default", std::nullopt, std::nullopt, false},
      {"assistant",
       {{"permission_mode", "auto"}, {"assistant_permission_mode", "plan"}},
       "plan",
       std::nullopt,
       std::nullopt,
       false},
      {"launcher", {{"model", "opus"}, {"effort", "max"}}, "default", "haiku", std::nullopt, false},
      {"launcher", {{"project_launcher_model", nullptr}}, "default", std::nullopt, std::nullopt, false},
      {"launcher",
       {{"project_launcher_model", "sonnet"}, {"project_launcher_effort", "low"}},
       "default",
       "sonnet",
       "low",
       false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    std::filesystem::remove_all(work());
    for (const auto& [key, value] : c.settings.items()) save_setting(key, value);
    RecordingView v;
    ModelMenuLogic logic(v, model_menu_keys(c.role));
    EXPECT_EQ(logic.mode(), c.mode);
    EXPECT_EQ(logic.model(), c.model);
    EXPECT_EQ(logic.effort(), c.effort);
    EXPECT_EQ(logic.auto_notice(), c.auto_notice);
  }
}

TEST_F(ModelMenuLogicTest, TheAutoNoticeIsGivenOnce) {
  save_setting("permission_mode", "auto");
  auto first = make();
  ASSERT_TRUE(first->auto_notice());
  first->auto_notice_given();
  EXPECT_FALSE(first->auto_notice());
  EXPECT_EQ(load_setting("auto_mode_notice_shown"), true);
  EXPECT_FALSE(make()->auto_notice());
}

TEST_F(ModelMenuLogicTest, BeforeAnyModelListTheCachedIdIsShownAsLastKnown) {
  auto fresh = make();
  EXPECT_EQ(fresh->model_field_text(), "Model: not yet known");
  EXPECT_EQ(fresh->display_model_name(), "Default");
  EXPECT_EQ(fresh->supported_efforts().size(), EFFORT_LEVELS.size());

  save_resolved_model(std::nullopt, "claude-opus-4-8");
  save_setting("effort", "xhigh");
  auto cached = make();
  EXPECT_EQ(cached->model_field_text(), "Model: Opus 4.8 (last known), Extra high effort");
  EXPECT_EQ(cached->display_model_name(), "Opus 4.8 (last known)");
  EXPECT_EQ(cached->effort_phrase(), "Extra high effort");
}

TEST_F(ModelMenuLogicTest, DisplayNamesNeverUseMenuLabels) {
  struct Case {
    std::optional<std::string> model;
    const char* display;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, "Default"},
                                         {"opus", "latest Opus, version not yet known"},
                                         {"haiku", "latest Haiku, version not yet known"},
                                         {"claude-sonnet-4-6", "Sonnet 4.6"}}) {
    SCOPED_TRACE(c.display);
    std::filesystem::remove_all(work());
    if (c.model) save_setting("model", *c.model);
    EXPECT_EQ(make()->display_model_name(), c.display);
  }
}

TEST_F(ModelMenuLogicTest, ClaudeCodesModelListConfirmsTheChoiceQuietlyOrSaysTheNewId) {
  save_resolved_model(std::nullopt, "claude-opus-4-8");
  auto logic = make();
  logic->apply_cli_models(Json::array());  // nothing usable: nothing changes
  EXPECT_EQ(view.rebuilds, 0);
  EXPECT_FALSE(logic->confirmed());

  logic->apply_cli_models(cli_models());
  EXPECT_EQ(view.rebuilds, 1);
  EXPECT_TRUE(logic->confirmed());
  EXPECT_TRUE(view.said.empty());  // the cached id turned out right
  EXPECT_EQ(logic->model_field_text(), "Model: Opus 4.8");
  EXPECT_EQ(logic->options().size(), 3u);

  Json newer = cli_models();
  newer[0]["resolvedModel"] = "claude-opus-4-9";
  logic->apply_cli_models(newer, false);  // a welcome is held: it names the model itself
  EXPECT_TRUE(view.said.empty());
  EXPECT_EQ(logic->resolved(), "claude-opus-4-9");
  newer[0]["resolvedModel"] = "claude-opus-5";
  logic->apply_cli_models(newer);
  EXPECT_EQ(view.said, std::vector<std::string>{"Using Opus 5."});
  EXPECT_EQ(cached_resolved_model(std::nullopt), "claude-opus-5");

  logic->note_resolved("claude-opus-5");  // the same again: nothing
  logic->note_resolved("");
  EXPECT_EQ(view.said.size(), 1u);
  // The model Claude Code names its own error messages by is none.
  logic->note_resolved("<synthetic>");
  EXPECT_EQ(view.said.size(), 1u);
  EXPECT_EQ(logic->model_field_text(), "Model: Opus 5");
  EXPECT_EQ(cached_resolved_model(std::nullopt), "claude-opus-5");
}

TEST_F(ModelMenuLogicTest, ModelChoicesSayWhatTheEffortDoesOnTheNewModel) {
  save_setting("effort", "high");
  auto logic = make();
  logic->apply_cli_models(cli_models());
  EXPECT_EQ(logic->model_field_text(), "Model: Opus 4.8, High effort");

  logic->choose_model("haiku");
  EXPECT_EQ(view.said.back(), "Model set to Haiku (latest). Haiku 4.5 has no effort setting.");
  EXPECT_TRUE(logic->supported_efforts().empty());
  EXPECT_EQ(logic->effort_phrase(), "");
  EXPECT_EQ(logic->model_field_text(), "Model: Haiku 4.5");
  EXPECT_EQ(load_setting("model"), "haiku");
  EXPECT_EQ(load_setting("effort"), "high");  // still chosen, for models that take it

  logic->choose_model("sonnet");  // takes High again: applies without being chosen again
  EXPECT_EQ(view.said.back(), "Model set to Sonnet (latest).");
  EXPECT_TRUE(logic->effort_applies());

  logic->choose_effort("max");
  EXPECT_EQ(view.said.back(), "Effort set to Max.");
  logic->choose_model(std::nullopt);
  EXPECT_EQ(view.said.back(), "Model set to Default (Opus 4.8). Opus 4.8 does not offer Max effort.");
  EXPECT_TRUE(load_setting("model").is_null());
  logic->choose_effort(std::nullopt);
  EXPECT_EQ(view.said.back(), "Effort set to Default.");

  EXPECT_EQ(engine.changes,
            (std::vector<std::string>{"model:haiku", "model:sonnet", "effort:max", "model:-", "effort:-"}));
}

TEST_F(ModelMenuLogicTest, WithoutAnEngineChoicesAreStillSavedAndSaid) {
  auto logic = make();
  logic->set_engine(nullptr);
  logic->choose_model("opus");
  EXPECT_EQ(view.said.back(), "Model set to Opus (latest).");
  EXPECT_EQ(logic->display_model_name(), "latest Opus, version not yet known");
  logic->choose_model("claude-custom-1");  // not offered: the raw value is echoed
  EXPECT_EQ(view.said.back(), "Model set to claude-custom-1.");
  logic->choose_effort("low");
  logic->cycle_mode();
  EXPECT_EQ(load_setting("model"), "claude-custom-1");
  EXPECT_EQ(load_setting("effort"), "low");
  EXPECT_EQ(load_setting("permission_mode"), "acceptEdits");
  EXPECT_TRUE(engine.changes.empty());
}
