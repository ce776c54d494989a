// The turn bookkeeping as a pure state machine, driven by scripts of steps with a manual
// clock: each step names what happened, at which second, and the events it must raise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/turns.h"

using vellora::engine::Output;
using vellora::engine::TurnBook;

namespace {

// One thing that happened, in the order the engine's reader handles it.
struct Step {
  const char* what;  // "prompt", "fail_opened", "fail_injected", "assistant", "result",
                     // "user", "remote:<state>", "end"
  double at;
  std::string events;  // the kinds raised, joined by spaces; `idle` of the message as "idle"
                       // or "live"
};

// Plays the steps as the engine does and answers the events of each as text.
std::string play_step(TurnBook& book, const Step& s, bool& last_opened) {
  Output out;
  std::string what = s.what;
  std::string idle_word;
  std::size_t idle_at = 0;  // where `idle` of the message stands among the events
  if (what == "prompt") {
    last_opened = book.prompt_sent("hello", out);
  } else if (what == "fail_opened" || what == "fail_injected") {
    book.prompt_failed(what == "fail_opened", "refused", out);
  } else if (what.rfind("remote:", 0) == 0) {
    book.remote_command(what.substr(7), "cmd-1", out);
  } else if (what == "end") {
    book.stream_closed(out);
  } else {
    const bool assistant = what == "assistant";
    book.continuation_check(assistant, s.at, out);
    idle_at = out.events.size();
    const bool idle = book.count_message();
    idle_word = idle ? "idle" : "live";
    if (assistant) book.assistant_seen(idle);
    if (what == "result") {
      out.raise(vellora::engine::ev::Result{});
      book.result_seen(idle, s.at, out);
    }
  }
  std::vector<std::string> words;
  for (const auto& e : out.events) {
    const auto* busy = std::get_if<vellora::engine::ev::Busy>(&e);
    words.push_back(busy ? (busy->on ? "busy:on" : "busy:off") : vellora::engine::kind_name(e));
  }
  if (!idle_word.empty()) words.insert(words.begin() + static_cast<long>(idle_at), idle_word);
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

struct Script {
  const char* name;
  std::vector<Step> steps;
  bool armed_after;
};

}  // namespace

TEST(TurnBook, Scripts) {
  const std::vector<Script> scripts = {
      {"a prompt opens a turn, its result closes it",
       {{"prompt", 0, "busy:on status"}, {"assistant", 1, "live"}, {"result", 2, "live result busy:off status"}},
       false},
      {"two quick prompts: the second is injected and raises nothing",
       {{"prompt", 0, "busy:on status"},
        {"prompt", 0.1, ""},
        {"assistant", 1, "live"},
        {"result", 2, "live result busy:off status"}},
       true},
      {"an injected prompt answered in a turn of its own within 30 s is adopted, and re-arms",
       {{"prompt", 0, "busy:on status"},
        {"prompt", 0.1, ""},
        {"assistant", 1, "live"},
        {"result", 2, "live result busy:off status"},
        {"assistant", 31.9, "busy:on status live"},
        {"result", 33, "live result busy:off status"}},
       true},
      {"the same reply 31 s after the result stays a background message and disarms",
       {{"prompt", 0, "busy:on status"},
        {"prompt", 0.1, ""},
        {"assistant", 1, "live"},
        {"result", 2, "live result busy:off status"},
        {"assistant", 33.0001, "idle"},
        {"result", 34, "idle result"}},
       false},
      {"a result without any assistant message (an immediate stop) arms the window",
       {{"prompt", 0, "busy:on status"}, {"result", 1, "live result busy:off status"}},
       true},
      {"a result while no turn is open is unsolicited and leaves the window disarmed",
       {{"result", 5, "idle result"}},
       false},
      {"a user message does not adopt a turn, and keeps the window armed",
       {{"prompt", 0, "busy:on status"}, {"result", 1, "live result busy:off status"}, {"user", 2, "idle"}},
       true},
      {"a prompt while waiting opens a fresh turn and disarms",
       {{"prompt", 0, "busy:on status"},
        {"result", 1, "live result busy:off status"},
        {"prompt", 2, "busy:on status"},
        {"assistant", 3, "live"},
        {"result", 4, "live result busy:off status"}},
       false},
      {"a prompt that opened its turn and failed closes it",
       {{"prompt", 0, "busy:on status"}, {"fail_opened", 0, "error busy:off status"}},
       false},
      {"an injected prompt that failed leaves the turn open",
       {{"prompt", 0, "busy:on status"}, {"prompt", 0, ""}, {"fail_injected", 0, "error"}, {"assistant", 1, "live"}},
       false},
      {"Remote Control: queued logs only, started opens, completed logs only",
       {{"remote:queued", 0, ""},
        {"remote:started", 0, "busy:on status"},
        {"assistant", 1, "live"},
        {"remote:completed", 2, ""},
        {"result", 2, "live result busy:off status"}},
       false},
      {"Remote Control started while a turn is open opens nothing",
       {{"prompt", 0, "busy:on status"}, {"remote:started", 0, ""}},
       false},
      {"the end of the stream closes an open turn, and is silent when none is",
       {{"prompt", 0, "busy:on status"}, {"end", 1, "busy:off status"}, {"end", 2, ""}},
       false},
  };
  for (const auto& script : scripts) {
    TurnBook book;
    bool opened = false;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      EXPECT_EQ(play_step(book, script.steps[i], opened), script.steps[i].events)
          << script.name << " (step " << i + 1 << ": " << script.steps[i].what << ")";
    }
    EXPECT_EQ(book.armed(), script.armed_after) << script.name;
  }
}

TEST(TurnBook, LogRecords) {
  TurnBook book;
  Output out;
  book.prompt_sent(std::string(130, 'x') + "\xc3\xa9", out);
  book.prompt_sent("again", out);
  book.count_message();
  book.result_seen(false, 10, out);
  ASSERT_EQ(out.logs.size(), 3u);
  EXPECT_EQ(out.logs[0]["ev"], "turn_start");
  EXPECT_EQ(out.logs[0]["chars"], 131);
  EXPECT_EQ(out.logs[0]["preview"], std::string(120, 'x'));
  EXPECT_EQ(out.logs[1]["ev"], "turn_inject");
  EXPECT_EQ(out.logs[1]["turn"], 1);
  EXPECT_EQ(
      out.logs[2],
      (nlohmann::json{
          {"ev", "turn_end"}, {"turn", 1}, {"idle", false}, {"injected", true}, {"spoke", false}, {"armed", true}}));
  EXPECT_EQ(book.seq(), 0);
}

TEST(TurnBook, RemotePromptsAreTakenOnce) {
  TurnBook book;
  Output out;
  book.remote_command("started", "c1", out);
  book.remote_command("started", "", out);  // no uuid: a log record only
  EXPECT_TRUE(book.take_remote_prompt("c1"));
  EXPECT_FALSE(book.take_remote_prompt("c1"));
  EXPECT_FALSE(book.take_remote_prompt(""));
}
