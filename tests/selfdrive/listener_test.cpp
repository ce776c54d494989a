// A target's announcements on the simulated desktop: which senders count as the target's,
// how texts are stored, and how long a settled take waits.
#include "selfdrive/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using namespace std::chrono;

class Announcements : public vellora::testing::SimulatedDesktopTest {
 protected:
  void SetUp() override {
    SimulatedDesktopTest::SetUp();
    target_ = sim::add_window({.title = "Mail", .process_id = 50});
    sim::set_elements(
        target_, {.control_type = CONTROL_WINDOW,
                  .name = "Mail",
                  .process_id = 50,
                  .children = {{.control_type = CONTROL_GROUP,
                                .live_setting = 1,
                                .process_id = 50,
                                .children = {{.control_type = CONTROL_TEXT, .name = "3 new", .process_id = 50},
                                             {.control_type = CONTROL_TEXT, .name = "messages", .process_id = 50}}}}});
    dialog_ = sim::add_window({.owner = target_, .title = "Send?", .process_id = 50});
    sim::set_elements(dialog_, {.control_type = CONTROL_WINDOW, .name = "Send?", .process_id = 50});
    page_ = sim::add_window({.parent = target_, .process_id = 60});
    sim::set_elements(page_, {.control_type = CONTROL_DOCUMENT, .name = "Inbox", .process_id = 60});
    other_ = sim::add_window({.title = "Music", .process_id = 70});
    sim::set_elements(other_, {.control_type = CONTROL_WINDOW, .name = "Music", .process_id = 70});
  }
  platform::WindowHandle target_ = 0, dialog_ = 0, page_ = 0, other_ = 0;
};

TEST_F(Announcements, OnlyTheTargetsProcessesAreHeard) {
  Listener listener(target_);
  listener.start();
  EXPECT_EQ(sim::announcement_registrations(), 1);
  sim::raise_notification(target_, std::nullopt, "Message sent");
  sim::raise_notification(other_, std::nullopt, "Now playing");
  sim::raise_notification(dialog_, std::nullopt, "From the dialog");
  sim::raise_notification(page_, std::nullopt, "From the page");
  sim::raise_live_region(target_, sim::runtime_ids(target_)[1]);
  EXPECT_EQ(listener.take(),
            (std::vector<std::string>{"Message sent", "From the dialog", "From the page", "3 new messages"}));
  EXPECT_TRUE(listener.take().empty()) << "taking empties the store";
  listener.stop();
  EXPECT_EQ(sim::announcement_registrations(), 0);
  sim::raise_notification(target_, std::nullopt, "After the end");
  EXPECT_TRUE(listener.take().empty());
}

TEST_F(Announcements, HowTextsAreStored) {
  Listener listener(target_);
  listener.hear("Saved");
  listener.hear("Saved");
  listener.hear("  ");
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"Saved"})) << "a repeat straight away is heard once";
  listener.hear("Saved");
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"Saved"})) << "again after a take";
  for (int i = 0; i < 41; ++i) listener.hear("text " + std::to_string(i));
  const std::vector<std::string> held = listener.take();
  ASSERT_EQ(held.size(), 40u);
  EXPECT_EQ(held.front(), "text 1");
  listener.hear("one\r\n  two\t\tthree  " + std::string(600, 'x'));
  const std::vector<std::string> long_one = listener.take();
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(long_one[0].size(), 500u);
  EXPECT_EQ(long_one[0].rfind("one two three xxx", 0), 0u);
}

TEST_F(Announcements, ASettledTakeWaitsForTheTargetToFinish) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> arrivals;  // milliseconds after the call, text
    int returns_ms;
    std::size_t texts;
  } cases[] = {
      {"nothing arrives", {}, 1000, 0},
      {"one at 0.2 seconds", {{200, "Saved"}}, 600, 1},
      {"a different one every 0.3 seconds",
       {{300, "a"},
        {600, "b"},
        {900, "c"},
        {1200, "d"},
        {1500, "e"},
        {1800, "f"},
        {2100, "g"},
        {2400, "h"},
        {2700, "i"},
        {3000, "j"}},
       3000,
       10},
  };
  for (const auto& c : cases) {
    Listener listener(target_);
    const auto start = steady_clock::now();
    std::thread speaker([&] {
      for (const auto& [at, text] : c.arrivals) {
        std::this_thread::sleep_until(start + milliseconds(at));
        listener.hear(text);
      }
    });
    const std::vector<std::string> got = listener.take_settled();
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    speaker.join();
    EXPECT_NEAR(static_cast<double>(took), c.returns_ms, 150) << c.what;
    EXPECT_GE(got.size() + 1, c.texts) << c.what;  // the last may land just after the end
  }
}

TEST_F(Announcements, AListenerThatCannotRegisterAnswersNothing) {
  sim::set_announcements_fail(true);
  Listener listener(target_);
  const auto start = steady_clock::now();
  listener.start();
  listener.stop();
  EXPECT_LT(steady_clock::now() - start, seconds(1));
  EXPECT_TRUE(listener.take().empty());
  EXPECT_EQ(sim::announcement_registrations(), 0);
  sim::set_announcements_fail(false);
}

}  // namespace
}  // namespace vellora::selfdrive
