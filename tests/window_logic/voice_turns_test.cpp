// The Assistant's spoken turns with a window that records what it is asked and the engine's
// events as the window hands them on.
#include "window_logic/background/voice_turns.h"

#include <gtest/gtest.h>

#include "conversation/turn_end.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using engine::ev::Result;

struct FakeWindow : VoiceTurnsWindow {
  bool in_turn = false;
  bool something_to_stop = false;
  int fresh_after = 30;
  std::vector<std::string> did;
  bool busy() const override { return in_turn; }
  void interrupt() override { did.push_back("interrupt"); }
  void send_spoken(const std::string& words, bool after_turn) override {
    did.push_back("send " + words + (after_turn ? " after the turn" : ""));
  }
  void new_conversation() override { did.push_back("new conversation"); }
  void discard_queued() override { did.push_back("discard queued"); }
  bool stop_by_voice() override {
    did.push_back("stop by voice");
    return something_to_stop;
  }
  void play_full(const std::string& cue) override { did.push_back("cue " + cue); }
  void trust_commands() override { did.push_back("trust commands"); }
  int fresh_after_minutes() const override { return fresh_after; }
  std::string voice_key_press() const override { return "double tap Control"; }
  void log(const std::string& line) override { did.push_back("log " + line); }
};

struct FakeSpeaker : VoiceTurnsSpeaker {
  std::vector<std::string> said;
  void say(const std::string& text) override { said.push_back(text); }
  void silence() override { said.push_back("(silence)"); }
  bool speaking() const override { return false; }
};

class Turns : public ::testing::Test {
 protected:
  Turns() : turns(window, speaker, {}, [this] { return now; }) {}
  void open_turn() {
    window.in_turn = true;
    turns.on_event(engine::ev::Busy{true});
  }
  // The turn closes with `result`; answers whether the turns spoke for it.
  bool close_turn(const Result& result, bool got_reply) {
    const bool spoken = turns.on_turn_complete(result, got_reply);
    window.in_turn = false;
    turns.on_event(engine::ev::Busy{false});
    return spoken;
  }
  void stream(const std::string& text, bool idle = false) { turns.on_event(engine::ev::TextDelta{text, idle}); }

  FakeWindow window;
  std::shared_ptr<FakeSpeaker> speaker = std::make_shared<FakeSpeaker>();
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(100h);
  VoiceTurns turns;
};

TEST_F(Turns, ASpokenPromptIsAnsweredAloudSentenceBySentence) {
  turns.heard("what time is it");
  EXPECT_EQ(window.did, std::vector<std::string>{"send what time is it"});
  EXPECT_TRUE(turns.active());
  open_turn();
  stream("It is ten o");
  EXPECT_TRUE(speaker->said.empty());
  stream("'clock. Time for **tea**.");
  EXPECT_EQ(speaker->said, std::vector<std::string>{"It is ten o'clock."});
  stream(" Enjoy");
  turns.on_event(engine::ev::TextBlockEnd{});
  EXPECT_EQ(speaker->said, (std::vector<std::string>{"It is ten o'clock.", "Time for tea.", "Enjoy"}));
  // A turn that ended well with a reply says nothing more, and the window says nothing either.
  EXPECT_TRUE(close_turn({}, true));
  EXPECT_EQ(speaker->said.size(), 3u);
  EXPECT_FALSE(turns.active());
}

TEST_F(Turns, HowASpokenTurnEndedIsSpoken) {
  const struct {
    const char* what;
    Result result;
    bool got_reply;
    std::vector<std::string> said;
    bool error_cue;
  } cases[] = {
      {"no reply", {}, false, {DONE_SAID}, false},
      {"stopped from elsewhere",
       [] {
         Result r;
         r.reason = "aborted_streaming";
         return r;
       }(),
       false,
       {STOPPED_SAID},
       false},
      {"the context limit",
       [] {
         Result r;
         r.reason = "prompt_too_long";
         r.is_error = true;
         return r;
       }(),
       true,
       {*turn_end::explain("prompt_too_long", true)},
       true},
  };
  for (const auto& c : cases) {
    speaker->said.clear();
    window.did.clear();
    turns.heard("do the thing");
    open_turn();
    EXPECT_TRUE(close_turn(c.result, c.got_reply)) << c.what;
    EXPECT_EQ(speaker->said, c.said) << c.what;
    EXPECT_EQ(std::count(window.did.begin(), window.did.end(), "cue error"), c.error_cue ? 1 : 0) << c.what;
  }
}

TEST_F(Turns, ATypedPromptIsNotSpokenBack) {
  open_turn();
  stream("Here is the answer. ");
  turns.on_event(engine::ev::TextBlockEnd{});
  EXPECT_FALSE(close_turn({}, false));
  EXPECT_TRUE(speaker->said.empty());
  // Text outside any turn is never spoken either.
  turns.heard("hello");
  stream("Stray text. ", true);
  EXPECT_TRUE(speaker->said.empty());
}

TEST_F(Turns, ASpokenPromptDuringASpokenAnswerReplacesIt) {
  turns.heard("tell me a story");
  open_turn();
  stream("Once upon a time. ");
  ASSERT_EQ(speaker->said.size(), 1u);
  // The microphone opened (it silenced the speaker), then the new words came.
  turns.listening();
  stream("There was a king. ");
  turns.heard("actually tell me a joke");
  EXPECT_EQ(window.did, (std::vector<std::string>{"send tell me a story", "interrupt",
                                                  "send actually tell me a joke after the turn"}));
  stream("And a queen. ");
  // The interrupted turn's ending is not spoken; the replacement is the spoken one.
  EXPECT_TRUE(close_turn({}, true));
  EXPECT_EQ(speaker->said, std::vector<std::string>{"Once upon a time."});
  EXPECT_TRUE(turns.active());
  open_turn();
  stream("Why did the chicken cross the road? ");
  EXPECT_EQ(speaker->said.back(), "Why did the chicken cross the road?");
}

TEST_F(Turns, StopEndsTheTurnQuietly) {
  turns.heard("count to a thousand");
  open_turn();
  window.something_to_stop = true;
  turns.heard("Stop!");
  EXPECT_EQ(window.did, (std::vector<std::string>{"send count to a thousand", "discard queued", "stop by voice"}));
  stream("One, two. ");
  EXPECT_TRUE(close_turn(
      [] {
        Result r;
        r.reason = "aborted_streaming";
        return r;
      }(),
      false));
  EXPECT_TRUE(speaker->said.empty());  // no "Stopped."
  // Said with nothing running: the cancel cue only (the window's), nothing else.
  window.did.clear();
  window.something_to_stop = false;
  turns.heard("never mind");
  EXPECT_EQ(window.did, (std::vector<std::string>{"discard queued", "stop by voice"}));
  EXPECT_FALSE(turns.active());
}

TEST_F(Turns, AQuietSpellStartsANewConversation) {
  for (const int fresh_after : {30, 0}) {
    window.fresh_after = fresh_after;
    window.did.clear();
    turns.heard("first");
    open_turn();
    close_turn({}, true);
    now += 31min;
    window.did.clear();
    turns.heard("second");
    if (fresh_after == 30) {
      EXPECT_EQ(window.did, (std::vector<std::string>{"log new conversation after a quiet spell", "new conversation",
                                                      "send second after the turn"}));
    } else {
      EXPECT_EQ(window.did, std::vector<std::string>{"send second"});
    }
    open_turn();
    close_turn({}, true);
  }
  // Asked for in words.
  window.did.clear();
  turns.heard("Start over.");
  EXPECT_EQ(window.did, std::vector<std::string>{"new conversation"});
  EXPECT_EQ(speaker->said.back(), NEW_CONVERSATION_SAID);
}

TEST_F(Turns, TextStreamedWhileTheMicrophoneIsOpenIsNeverSpoken) {
  turns.heard("explain it");
  open_turn();
  turns.listening();
  stream("Half a sent");
  turns.nothing();
  stream("ence. The rest follows. ");
  turns.on_event(engine::ev::TextBlockEnd{});
  // The splitter started afresh when the microphone opened: what came while it was open is gone.
  EXPECT_EQ(speaker->said, (std::vector<std::string>{"ence.", "The rest follows."}));
}

TEST_F(Turns, WithNoSpeakerNothingIsSaid) {
  turns.set_speaker(nullptr);
  turns.heard("hello");
  open_turn();
  stream("Hi there. ");
  EXPECT_TRUE(close_turn({}, true));
  EXPECT_FALSE(turns.speaking());
  turns.set_speaker(speaker);
  turns.say("Back.");
  EXPECT_EQ(speaker->said, std::vector<std::string>{"Back."});
}

}  // namespace
}  // namespace vellora
