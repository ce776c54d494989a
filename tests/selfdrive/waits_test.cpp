// The wait conditions and the watch, over scripted readings with an injected clock and
// sleep: what each condition answers, announcements that end a watch, new windows,
// failing readings, the pause and the time limit.
#include "selfdrive/waits.h"

#include <gtest/gtest.h>

#include <deque>

#include "selfdrive/channel.h"

namespace vellora::selfdrive {
namespace {

// A window's words that change pass by pass, and a clock moved on by each sleep.
struct Script {
  std::deque<std::vector<std::string>> passes;  // the window's lines at each reading
  std::vector<std::string> now;
  double clock = 100;
  int sleeps = 0;

  LinesReading lines() {
    return [this](const std::optional<std::string>& words) {
      if (!passes.empty()) {
        now = passes.front();
        if (passes.size() > 1) passes.pop_front();
      }
      std::vector<std::string> out;
      for (const std::string& line : now) {
        if (!words || line.find(*words) != std::string::npos) out.push_back(line);
      }
      return out;
    };
  }
  WatchSeams seams() {
    WatchSeams s;
    s.sleep = [this](double seconds) {
      clock += seconds + 0.1;
      ++sleeps;
    };
    s.clock = [this] { return clock; };
    return s;
  }
};

Focus focus_on(int id, std::string role, std::string name, std::optional<std::string> value = std::nullopt) {
  Focus f;
  f.identity.runtime_id = {id};
  f.role = std::move(role);
  f.name = std::move(name);
  f.value = std::move(value);
  return f;
}

TEST(WaitConditions, EachConditionsSentences) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> passes;  // the first is the start
    std::function<std::unique_ptr<Condition>(LinesReading)> make;
    std::optional<std::string> found;
    std::string missed;
  } cases[] = {
      {"words already on screen, at most 8 lines quoted",
       {{"Saved 1", "Saved 2", "Saved 3", "Saved 4", "Saved 5", "Saved 6", "Saved 7", "Saved 8", "Saved 9"}},
       [](LinesReading l) { return text_shown(l, "Saved"); },
       "it appeared: Saved 1; Saved 2; Saved 3; Saved 4; Saved 5; Saved 6; Saved 7; Saved 8",
       "no line says 'Saved'"},
      {"gone for words never on screen",
       {{"Ready"}},
       [](LinesReading l) { return text_shown(l, "Error", true); },
       "no line says 'Error' any more",
       "a line saying 'Error' is still there"},
      {"a line that changes",
       {{"Total: 1"}, {"Total: 1"}, {"Total: 2"}},
       [](LinesReading l) { return line_changed(l, "Total"); },
       "the line changed. It now reads: Total: 2",
       "the line still reads: Total: 1"},
      {"a line that goes",
       {{"Total: 1"}, {"Done"}},
       [](LinesReading l) { return line_changed(l, "Total"); },
       "no line says 'Total' any more",
       "the line still reads: Total: 1"},
      {"a line that never changes",
       {{"Total: 1"}},
       [](LinesReading l) { return line_changed(l, "Total"); },
       std::nullopt,
       "the line still reads: Total: 1"},
      {"one line gained, one lost",
       {{"a", "b"}, {"a", "c"}},
       [](LinesReading l) { return anything_changed(l); },
       "the window changed. New: c. Gone: b",
       "the window's words did not change, focus did not move and the app announced nothing"},
      {"lines that only swap places",
       {{"a", "b"}, {"b", "a"}},
       [](LinesReading l) { return anything_changed(l); },
       "the window changed. Its lines moved.",
       "the window's words did not change, focus did not move and the app announced nothing"},
  };
  for (const auto& c : cases) {
    Script s;
    s.passes.assign(c.passes.begin(), c.passes.end());
    auto condition = c.make(s.lines());
    const Waited w = watch(*condition, s.seams(), 1);
    EXPECT_EQ(w.found, c.found) << c.what;
    EXPECT_EQ(condition->missed(), c.missed) << c.what;
  }
}

TEST(WaitConditions, ALineChangeNeedsALineToWatch) {
  Script s;
  s.passes = {{"Ready"}};
  auto condition = line_changed(s.lines(), "Total");
  try {
    watch(*condition, s.seams(), 1);
    ADD_FAILURE() << "not refused";
  } catch (const ChannelError& e) {
    EXPECT_STREQ(e.what(),
                 "No line says 'Total' now, so there is nothing to watch change. Read the window and use words from "
                 "the line.");
  }
}

TEST(WaitConditions, FocusNewsSkipsArrivalOnThePressedButton) {
  std::deque<std::optional<Focus>> readings = {
      focus_on(1, "list item", "Song"),              // the start
      focus_on(2, "button", "OK"),                   // the press focuses the button first
      focus_on(3, "edit", "Name", std::string("")),  // then the dialog's field
  };
  auto condition = focus_moved(
      [&]() -> std::optional<Focus> {
        std::optional<Focus> f = readings.front();
        if (readings.size() > 1) readings.pop_front();
        return f;
      },
      std::make_pair(50000, std::string("OK")));
  Script s;
  const Waited w = watch(*condition, s.seams(), 10);
  EXPECT_EQ(w.found, "focus moved to edit 'Name'");
  EXPECT_EQ(s.sleeps, 1) << "the button's arrival did not count";

  auto same = focus_moved([] { return focus_on(1, "list item", "Song"); }, std::nullopt);
  EXPECT_EQ(watch(*same, s.seams(), 1).found, std::nullopt);
  EXPECT_EQ(same->missed(), "focus is still on list item 'Song'");
  auto none = focus_moved([] { return std::optional<Focus>(); }, std::nullopt);
  none->start();
  EXPECT_EQ(none->missed(), "focus is still on where it was");
}

TEST(WaitConditions, AControlsWholeReading) {
  std::deque<std::string> readings = {"Value: 1", "Value: 1", "Value: 2"};
  auto condition = control_changed(
      [&] {
        std::string r = readings.front();
        if (readings.size() > 1) readings.pop_front();
        return r;
      },
      4);
  Script s;
  EXPECT_EQ(watch(*condition, s.seams(), 10).found, "number 4 changed. It now reads:\nValue: 2");
  EXPECT_EQ(condition->missed(), "number 4 still reads the same");
}

TEST(Watching, AnnouncementsEndAWatchOrAreKept) {
  Script s;
  s.passes = {{"Ready"}};
  auto condition = text_shown(s.lines(), "saved");
  WatchSeams seams = s.seams();
  std::deque<std::vector<std::string>> heard = {{"Loading", "Document SAVED", "Done"}};
  seams.heard = [&] {
    std::vector<std::string> h = heard.empty() ? std::vector<std::string>{} : heard.front();
    if (!heard.empty()) heard.pop_front();
    return h;
  };
  const Waited w = watch(*condition, seams, 5);
  EXPECT_EQ(w.found, "the app announced it: 'Document SAVED'");
  EXPECT_EQ(w.heard, (std::vector<std::string>{"Loading"}));

  EXPECT_EQ(already(*condition, {"Loading", "saved as draft", "saved again"}),
            "the app announced it: 'saved as draft'");
  EXPECT_EQ(already(*condition, {"Loading"}), std::nullopt);
  auto gone = text_shown(s.lines(), "saved", true);
  EXPECT_EQ(already(*gone, {"saved"}), std::nullopt) << "a gone wait is never met by words";
  auto anything = anything_changed(s.lines());
  EXPECT_EQ(already(*anything, {"Ping"}), "the app announced: 'Ping'");
}

TEST(Watching, ANewWindowEndsTheWatch) {
  for (bool anything : {false, true}) {
    Script s;
    s.passes = {{"Ready"}};
    auto condition = anything ? anything_changed(s.lines()) : text_shown(s.lines(), "Done");
    WatchSeams seams = s.seams();
    int asked = 0;
    seams.new_windows = [&] {
      return ++asked < 2 ? std::vector<std::string>{} : std::vector<std::string>{"Error", "Log"};
    };
    const Waited w = watch(*condition, seams, 10);
    EXPECT_EQ(w.found, anything ? "the app opened a new window: 'Error'; 'Log'"
                                : "the app opened a new window: 'Error'; 'Log'. What was being waited for had not "
                                  "happened yet (no line says 'Done'), and may be in that window");
  }
}

TEST(Watching, AReadingThatFailsLaterEndsTheWatchWithItsSentence) {
  Script s;
  int reads = 0;
  auto condition = text_shown(
      [&](const std::optional<std::string>&) -> std::vector<std::string> {
        if (++reads > 1) throw ChannelError("The window Player has closed since it was listed.");
        return {};
      },
      "Done");
  EXPECT_EQ(watch(*condition, s.seams(), 10).found,
            "the window could no longer be read: The window Player has closed since it was listed.");
  WatchSeams seams = s.seams();
  seams.new_windows = []() -> std::vector<std::string> { throw ChannelError("Gone."); };
  auto fresh = text_shown([](const std::optional<std::string>&) { return std::vector<std::string>{}; }, "Done");
  EXPECT_EQ(watch(*fresh, seams, 10).found, "the window could no longer be read: Gone.");
}

TEST(Watching, APauseEndsItOnceTheUserLetsItGoOn) {
  Script s;
  s.passes = {{"Ready"}};
  auto condition = text_shown(s.lines(), "Done");
  WatchSeams seams = s.seams();
  int passes = 0;
  bool waited_out = false;
  seams.paused = [&] { return ++passes == 2; };
  seams.wait_out = [&] { waited_out = true; };
  const Waited w = watch(*condition, seams, 10);
  EXPECT_TRUE(waited_out);
  EXPECT_EQ(w.found.value_or("").rfind("the user pressed a key or used the mouse, which paused the drive", 0), 0u);

  seams.paused = nullptr;
  seams.stop = [] { throw std::runtime_error("stopped"); };
  EXPECT_THROW(watch(*condition, seams, 10), std::runtime_error) << "the stop check's exception passes out";
}

TEST(Watching, TheTimeLimitAfterWholePasses) {
  Script s;
  s.passes = {{"Ready"}};
  auto condition = text_shown(s.lines(), "Done");
  WatchSeams seams = s.seams();
  seams.sleep = [&](double) {
    s.clock += 0.6;
    ++s.sleeps;
  };
  const Waited w = watch(*condition, seams, 1);
  EXPECT_EQ(w.found, std::nullopt);
  EXPECT_EQ(s.sleeps, 2) << "three passes";
  EXPECT_NEAR(w.elapsed, 1.2, 1e-9);

  const Waited from_before = watch(*condition, seams, 1, s.clock - 5);
  EXPECT_EQ(from_before.found, std::nullopt) << "a caller's own start";
  EXPECT_NEAR(from_before.elapsed, 5, 1e-9) << "one pass, measured from the caller's moment";
}

}  // namespace
}  // namespace vellora::selfdrive
