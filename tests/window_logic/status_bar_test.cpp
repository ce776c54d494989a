// The words of the status bar, the title, the usage answer and the welcome.
#include <gtest/gtest.h>

#include "window_logic/main_window/status_bar.h"
#include "window_logic/main_window/welcome.h"

using namespace vellora;

namespace {

WelcomeFacts facts(const char* role, const char* cwd, bool in_project, const char* model, const char* mode) {
  WelcomeFacts f;
  f.role = role;
  f.cwd = cwd;
  f.in_project = in_project;
  f.model_phrase = model;
  f.mode_name = mode;
  return f;
}

}  // namespace

TEST(StatusBarWording, TheElapsedFieldIsWrittenOnlyWhenANewPeriodBegins) {
  struct Tick {
    std::optional<long> seconds;
    std::optional<std::string> written;
  };
  const std::vector<Tick> ticks = {
      {std::nullopt, std::nullopt},  // the field starts empty
      {0, "Under 30 seconds"},      {1, std::nullopt},  {29, std::nullopt},           {30, "30 seconds"},
      {59, std::nullopt},           {60, "1 minute"},   {90, "1 minute 30 seconds"},  {150, "2 minutes 30 seconds"},
      {151, std::nullopt},          {std::nullopt, ""}, {std::nullopt, std::nullopt}, {0, "Under 30 seconds"},
  };
  ElapsedField field;
  for (const auto& t : ticks) {
    SCOPED_TRACE(t.seconds ? std::to_string(*t.seconds) : "nothing");
    EXPECT_EQ(field.update(t.seconds), t.written);
  }
}

TEST(StatusBarWording, FolderNames) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/home/u/Website", "Website"},
      {"/home/u/Website//", "Website"},
      {"C:\\Users\\u\\Code\\App", "App"},
      {"D:\\", "D:\\"},
      {"/", "/"},
      {"Plain", "Plain"},
  };
  for (const auto& [folder, name] : cases) EXPECT_EQ(folder_name(folder), name) << folder;
}

TEST(StatusBarWording, ReadingTheStatusBarSkipsEmptyFields) {
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"Ready", "", "Mode: Manual", "Usage: after first reply", "Model: not yet known"},
       "Ready. Mode: Manual. Usage: after first reply. Model: not yet known."},
      {{"  Working ", "1 minute", " ", "", "Model: Opus 4.8"}, "Working. 1 minute. Model: Opus 4.8."},
      {{"", "", "", "", ""}, "The status bar is empty."},
      {{}, "The status bar is empty."},
  };
  for (const auto& [fields, reading] : cases) EXPECT_EQ(status_bar_reading(fields), reading);
}

TEST(StatusBarWidths, TheStateFieldKeepsRoomWhenTheBarIsNarrow) {
  const std::vector<int> fixed = {170, 190, 330, 200};  // 890 together
  struct Case {
    int total;
    std::vector<int> want;
  } cases[] = {
      {1400, {510, 170, 190, 330, 200}},  // room enough: the fixed widths stand
      {1010, {120, 170, 190, 330, 200}},  // exactly the least left
      {900, {122, 148, 166, 289, 175}},   // the window's default size: the others shrink
      {100, {100, 0, 0, 0, 0}},           // narrower than the least: all of it
      {0, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto widths = status_widths(c.total, fixed, STATE_FIELD_LEAST);
    EXPECT_EQ(widths, c.want) << c.total;
    int sum = 0;
    for (int w : widths) sum += w;
    if (c.total < 1010) {
      EXPECT_EQ(sum, c.total) << c.total;
    }
  }
}

TEST(StatusBarWording, TheUsageAnswer) {
  plan_usage::Snapshot snap;
  snap.status = "allowed";
  snap.windows = {{"five_hour", 0.25, std::nullopt}};
  const std::string plan = plan_usage::describe(snap);
  ASSERT_FALSE(plan.empty());
  const std::string none =
      "Plan usage arrives with Claude's first reply in this window. The usage page is in the Claude menu.";
  struct Case {
    std::optional<double> context;
    bool with_plan;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, none},
      {42.4, false, "Context: 42 percent full. " + none},
      {42.5, true, "Context: 42 percent full. " + plan},  // halves go to the even neighbour
      {43.5, true, "Context: 44 percent full. " + plan},
      {std::nullopt, true, plan},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usage_answer(c.context, c.with_plan ? std::optional(snap) : std::nullopt), c.answer);
  }
}

TEST(WelcomeWording, ByWhereTheWindowIs) {
  WelcomeFacts project = facts("project", "/home/u/Website", true, "Opus 4.8, High effort", "Manual");
  EXPECT_EQ(welcome_text(project),
            "You are working on the Website project. Model: Opus 4.8, High effort. Permission mode: Manual. To "
            "continue a previous conversation here, press Control Shift C. What would you like to do?");

  WelcomeFacts home = facts("project", "/home/u/", false, "Default", "Plan");
  EXPECT_EQ(welcome_text(home),
            "Vellora is not in a specific project yet. You are currently in u. To open a project, press Alt P to "
            "open the Projects menu. The project you choose will open here in this window. After that, each project "
            "you open will launch in its own new window. To create a new project, press Control Shift N. Model: "
            "Default. Permission mode: Plan.");
  WelcomeFacts launcher = facts("launcher", "/home/u/Projects", true, "Haiku 4.5", "Manual");
  EXPECT_EQ(welcome_text(launcher).substr(0, 41), "Vellora is not in a specific project yet.");

  WelcomeFacts assistant = facts("assistant", "/data/Assistant", true, "Default", "Manual");
  EXPECT_EQ(welcome_text(assistant),
            "This is the Vellora Assistant. It is here for anything outside a project. Its standing instructions "
            "are the CLAUDE.md file in /data/Assistant. Model: Default. Permission mode: Manual.");
  assistant.assistant_press = "double tap Control";
  EXPECT_EQ(welcome_text(assistant).substr(0, 84),
            "This is the Vellora Assistant. In any app, double tap Control to talk to it, or type");
}

TEST(WelcomeWording, TheNotesRidingAlong) {
  WelcomeFacts f = facts("project", "/w/App", true, "Default", "Auto");
  f.voice_line = voice_input_line({"double tap Control", "double tap it again"});
  f.auto_notice = true;
  f.remote_ended = "Remote Control ended with the previous conversation.";
  const std::string text = welcome_text(f);
  EXPECT_EQ(text.rfind("Remote Control ended with the previous conversation. You are working on the App project.", 0),
            0u)
      << text;
  EXPECT_NE(text.find("What would you like to do? You can speak to this window instead of typing: double tap "
                      "Control, and double tap it again when you have finished. Auto is now Claude Code's own Auto "
                      "mode:"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 33), "the nearest to the old behaviour.");
}

TEST(WelcomeWording, WhenTheVoiceLineIsDueAndWhereAProjectIs) {
  struct Case {
    const char* role;
    bool available, assistant_on, told, due;
  };
  for (const auto& c : std::vector<Case>{{"project", true, false, false, true},
                                         {"project", true, false, true, false},
                                         {"project", false, false, false, false},
                                         {"launcher", true, false, false, false},
                                         {"assistant", true, true, false, false},
                                         {"assistant", true, false, false, true}}) {
    EXPECT_EQ(voice_line_due(c.role, c.available, c.assistant_on, c.told), c.due)
        << c.role << c.available << c.assistant_on << c.told;
  }
  EXPECT_FALSE(in_a_project("/home/u", std::nullopt, "/home/u/"));
  EXPECT_FALSE(in_a_project("/home/u/Projects/", std::string("/home/u/Projects"), "/home/u"));
  EXPECT_TRUE(in_a_project("/home/u/Projects/App", std::string("/home/u/Projects"), "/home/u"));
  EXPECT_TRUE(in_a_project("/home/u", std::string(""), ""));
}
