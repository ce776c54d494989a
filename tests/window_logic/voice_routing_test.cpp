// Where spoken words go: the destination's choice as a table, and the words offered to a
// window of another program process over the real peer pipe.
#include <gtest/gtest.h>

#include <mutex>
#include "platform/files.h"

#include "platform/process_info.h"
#include "processes/helpers.h"
#include "processes/locks.h"
#include "processes/peers.h"
#include "store/applog.h"
#include "store/paths.h"
#include "window_logic/background/voice_routing.h"

using namespace vellora;

TEST(VoiceRouting, TheDestinationFixedAsTheMicrophoneOpens) {
  using K = DestinationKind;
  const FrontWindow other{42, 7001}, own{10, 7002}, stranger{99, 7003};
  const struct {
    const char* name;
    bool assistant_on, assistant_exists, approval_waiting, voice_input;
    std::optional<FrontWindow> front;
    Destination want;
  } cases[] = {
      {"a program window in front", false, false, false, true, other, {K::other_window, other}},
      {"this process's own window in front", true, true, false, true, own, {K::own_window, own}},
      {"an approval question waits: the Assistant first", true, true, true, true, other, {K::assistant, {}}},
      {"another application in front, the Assistant on", true, true, false, true, stranger, {K::assistant, {}}},
      {"another application in front, no Assistant", false, false, false, true, stranger, {}},
      {"voice input off: only the Assistant", true, true, false, false, other, {K::assistant, {}}},
      {"voice input off, no Assistant", false, false, false, false, other, {}},
      {"the Assistant switched on but not built", true, false, false, true, stranger, {}},
      {"no foreground window", false, false, false, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    DestinationFacts facts{c.assistant_on, c.assistant_exists, c.approval_waiting, c.voice_input, c.front, 10, {42}};
    EXPECT_EQ(choose_destination(facts), c.want) << c.name;
  }
}

class VoiceRoutingPipe : public vellora::testing::ProcessTest {};

TEST_F(VoiceRoutingPipe, WordsOfferedToAWindowAndWhatTheUserHearsWhenNotTaken) {
  // Spoken words are served only to the background process: this process is it, and it
  // offers them over the pipe to its own window 4242, as the background does to its own.
  const auto lock = claim_background();
  ASSERT_TRUE(lock.has_value());
  std::mutex mutex;
  std::vector<std::string> taken;
  const auto taker = std::make_shared<const peers::PromptTaker>([&](std::int64_t hwnd, const std::string& text) {
    if (hwnd != 4242) return false;
    std::lock_guard hold(mutex);
    taken.push_back(text);
    return true;
  });
  peers::take_prompts(taker);
  const int self = static_cast<int>(platform::current_process_id());

  EXPECT_EQ(offer_words({self, 4242}, "list the files"), Offered::taken);
  EXPECT_EQ(after_offer(Offered::taken), std::nullopt);
  EXPECT_EQ(offer_words({self, 4243}, "for a dialog"), Offered::not_taken);
  EXPECT_EQ(after_offer(Offered::not_taken), std::optional<std::string>(DIALOG_IN_FRONT))
      << "words for a window with a dialog in front are not sent elsewhere";
  {
    std::lock_guard hold(mutex);
    EXPECT_EQ(taken, std::vector<std::string>{"list the files"});
  }
  // A process that is gone answers nothing.
  int gone = 0;
  {
    vellora::testing::Helper helper(base_, "instance");
    ASSERT_TRUE(helper.wait_for("instance")) << helper.output();
    gone = helper.pid();
  }
  EXPECT_EQ(offer_words({gone, 4242}, "anyone there"), Offered::no_answer);
  EXPECT_EQ(after_offer(Offered::no_answer), std::optional<std::string>(NO_ANSWER));
  peers::withdraw(nullptr, taker, nullptr);

  std::error_code ec;
  const auto log = platform::read_file(platform::path_string(platform::to_path(logs_dir()) / "voice.log"), ec);
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("spoken prompt for window 4242 in " + std::to_string(self) + ": taken"), std::string::npos)
      << *log;
  EXPECT_NE(log->find(": not taken"), std::string::npos);
  EXPECT_NE(log->find(": no answer"), std::string::npos);
}
