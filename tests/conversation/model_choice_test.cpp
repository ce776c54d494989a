#include "conversation/model_choice.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

using nlohmann::json;

TEST(ModelChoice, PrettyModelNamesIdsForSpeech) {
  struct Case {
    const char* id;
    const char* said;
  } cases[] = {
      {"claude-opus-4-8", "Opus 4.8"},
      {"claude-haiku-4-5-20251001", "Haiku 4.5"},  // the date is dropped
      {"sonnet", "Sonnet"},
      {"", ""},
      {"claude-", "claude-"},    // nothing left after the prefix
      {"-opus", "-opus"},        // the first part is empty
      {"20251001", "20251001"},  // a lone date is not dropped (it is the only part)
      {"OPUS-5", "Opus 5"},
      {"claude-fable-5-1-x", "Fable 5.1.x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pretty_model(c.id), c.said) << c.id;
  }
}

TEST(ModelChoice, ModeAndEffortNamesFallBackToTheValue) {
  EXPECT_EQ(mode_name("default"), "Manual");
  EXPECT_EQ(mode_name("dontAsk"), "Don't ask");
  EXPECT_EQ(mode_name("yolo"), "yolo");
  EXPECT_EQ(effort_name("xhigh"), "Extra high");
  EXPECT_EQ(effort_name("turbo"), "turbo");
}

TEST(ModelChoice, FallbackListKeepsTheSavedChoice) {
  const auto builtin = fallback_options(std::nullopt);
  ASSERT_EQ(builtin.size(), 5u);
  EXPECT_FALSE(builtin[0].value);
  EXPECT_EQ(builtin[0].label, "Default (use account setting)");
  EXPECT_EQ(builtin[1].value, "fable");
  EXPECT_EQ(builtin[4].label, "Haiku (latest)");
  for (const auto& option : builtin) {
    EXPECT_FALSE(option.resolved);
    EXPECT_FALSE(option.effort_levels);
  }
  EXPECT_EQ(fallback_options("opus").size(), 5u);
  const auto with_old = fallback_options("claude-haiku-4-5-20251001");
  ASSERT_EQ(with_old.size(), 6u);
  EXPECT_EQ(with_old.back().value, "claude-haiku-4-5-20251001");
  EXPECT_EQ(with_old.back().label, "Haiku 4.5");
}

TEST(ModelChoice, OptionsFromClaudeCodesList) {
  const json models = json::parse(R"([
    {"value": "default", "resolvedModel": "claude-opus-4-8", "description": "Opus 4.8 · Best for complex work"},
    {"value": "opus", "displayName": "Opus 4.8", "supportsEffort": true,
     "supportedEffortLevels": ["max", "low", "turbo", "high"]},
    {"value": "haiku", "supportsEffort": false, "supportedEffortLevels": ["low"]},
    {"value": "opus", "displayName": "Second opus"},
    "not a record",
    {"displayName": "no value"},
    {"value": ""},
    {"value": "claude-sonnet-4-5-20250929", "resolvedModel": ""}
  ])");
  const auto options = options_from_cli(models, std::nullopt);
  ASSERT_EQ(options.size(), 4u);

  EXPECT_FALSE(options[0].value);
  EXPECT_EQ(options[0].label, "Default (Opus 4.8)");
  EXPECT_EQ(options[0].resolved, "claude-opus-4-8");
  EXPECT_EQ(options[0].help, "Opus 4.8, Best for complex work");
  EXPECT_EQ(options[0].effort_levels, std::vector<std::string>{});

  EXPECT_EQ(options[1].label, "Opus 4.8 (latest)");
  EXPECT_EQ(options[1].effort_levels, (std::vector<std::string>{"low", "high", "max"}));

  EXPECT_EQ(options[2].label, "Haiku (latest)");  // named from the value
  EXPECT_EQ(options[2].effort_levels, std::vector<std::string>{});

  EXPECT_EQ(options[3].label, "Sonnet 4.5");
  EXPECT_FALSE(options[3].resolved);
}

TEST(ModelChoice, OptionsFromClaudeCodeKeepTheSavedChoiceSelectable) {
  const json only_opus = json::parse(R"([{"value": "opus"}])");
  auto options = options_from_cli(only_opus, std::nullopt);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_FALSE(options[1].value);
  EXPECT_EQ(options[1].label, "Default");

  options = options_from_cli(only_opus, "claude-haiku-4-5-20251001");
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[1].label, "Haiku 4.5");
  EXPECT_FALSE(options[1].effort_levels);

  const json with_default = json::parse(R"([{"value": "default"}])");
  options = options_from_cli(with_default, std::nullopt);
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].label, "Default");
}

TEST(ModelChoice, NothingUsableGivesAnEmptyMenu) {
  for (const char* text : {"null", "[]", "{}", R"([1, {"value": ""}, {"name": "x"}])", R"("opus")"}) {
    EXPECT_TRUE(options_from_cli(json::parse(text), "opus").empty()) << text;
  }
}

TEST(ModelChoice, SavedChoicesThatCannotReachTheCommandLineFallBack) {
  const std::optional<std::string> haiku = "haiku";
  struct Case {
    json saved;
    std::optional<std::string> model;
  } cases[] = {
      {nullptr, haiku},
      {"opus", "opus"},
      {"claude-sonnet-4-5-20250929[1m]", "claude-sonnet-4-5-20250929[1m]"},
      {"us.anthropic.claude-opus-4-8-v1:0", "us.anthropic.claude-opus-4-8-v1:0"},
      {"--dangerously-skip-permissions", haiku},  // would read as a switch
      {"opus --verbose", haiku},
      {"opus\n", haiku},
      {std::string(201, 'a'), haiku},
      {"", haiku},
      {42, haiku},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model_from_setting(c.saved, haiku), c.model) << c.saved.dump();
  }
  EXPECT_EQ(model_from_setting("--model", std::nullopt), std::nullopt);
  EXPECT_EQ(effort_from_setting("xhigh"), "xhigh");
  for (const json& bad : {json(nullptr), json("turbo"), json("High"), json(3), json::array({"low"})}) {
    EXPECT_EQ(effort_from_setting(bad), std::nullopt) << bad.dump();
  }
}

TEST(ModelChoice, TablesAreInMenuOrder) {
  EXPECT_EQ(MODE_DISPLAY.front().value, "default");
  EXPECT_EQ(MODE_DISPLAY.back().value, "dontAsk");
  EXPECT_EQ(CYCLE_MODES.back(), "auto");
  for (const auto& confirmed : CONFIRMED_MODES) {
    EXPECT_EQ(std::find(CYCLE_MODES.begin(), CYCLE_MODES.end(), confirmed.mode), CYCLE_MODES.end());
  }
  ASSERT_EQ(EFFORT_LEVELS.size(), EFFORT_DISPLAY.size());
  for (std::size_t i = 0; i < EFFORT_LEVELS.size(); ++i) {
    EXPECT_EQ(EFFORT_LEVELS[i], EFFORT_DISPLAY[i].value);
  }
}

}  // namespace
}  // namespace vellora

// The resolved-model cache, kept in a settings file in a temporary working folder.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/environment.h"
#include "store/settings.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

class ResolvedModelCache : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("vellora-model-cache-" + std::to_string(random()));
    fs::create_directories(root_);
    saved_ = platform::env_var("LOCALAPPDATA");
    const auto text = root_.u8string();
    platform::set_env_var("LOCALAPPDATA", std::string(text.begin(), text.end()));
  }
  void TearDown() override {
    platform::set_env_var("LOCALAPPDATA", saved_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static std::string settings_text() {
    std::ifstream in(platform::to_path(settings_path()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  std::optional<std::string> saved_;
};

TEST_F(ResolvedModelCache, RemembersEachChoice) {
  EXPECT_EQ(cached_resolved_model(std::nullopt), std::nullopt);
  EXPECT_TRUE(save_resolved_model(std::nullopt, "claude-opus-4-8"));
  EXPECT_TRUE(save_resolved_model("sonnet", "claude-sonnet-4-5"));
  EXPECT_EQ(cached_resolved_model(std::nullopt), "claude-opus-4-8");
  EXPECT_EQ(cached_resolved_model("sonnet"), "claude-sonnet-4-5");
  EXPECT_EQ(cached_resolved_model("haiku"), std::nullopt);
  EXPECT_EQ(load_setting("resolved_model_cache"),
            (json{{"default", "claude-opus-4-8"}, {"sonnet", "claude-sonnet-4-5"}}));
}

TEST_F(ResolvedModelCache, SavingTheSameIdAgainWritesNothing) {
  ASSERT_TRUE(save_resolved_model("opus", "claude-opus-4-8"));
  // Rewrite the file by hand in another layout: an unneeded save would put the store's own back.
  const std::string by_hand = "{\"resolved_model_cache\":   {\"opus\": \"claude-opus-4-8\"}}";
  std::ofstream(platform::to_path(settings_path()), std::ios::binary) << by_hand;
  EXPECT_TRUE(save_resolved_model("opus", "claude-opus-4-8"));
  EXPECT_EQ(settings_text(), by_hand);
  EXPECT_TRUE(save_resolved_model("opus", "claude-opus-5"));
  EXPECT_NE(settings_text(), by_hand);
  EXPECT_EQ(cached_resolved_model("opus"), "claude-opus-5");
}

TEST_F(ResolvedModelCache, ACacheThatIsNotAMapCountsAsEmpty) {
  save_setting("resolved_model_cache", json::array({"opus"}));
  EXPECT_EQ(cached_resolved_model("opus"), std::nullopt);
  EXPECT_TRUE(save_resolved_model("opus", "claude-opus-4-8"));
  EXPECT_EQ(load_setting("resolved_model_cache"), (json{{"opus", "claude-opus-4-8"}}));
}

}  // namespace
}  // namespace vellora
