// The peer pipe within one process: the wire format, and the listener serving real
// connections over the real endpoint (a process may ask itself, which find() never does).
#include <gtest/gtest.h>

#include <future>

#include "helpers.h"
#include "platform/environment.h"
#include "platform/peer_transport.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "processes/locks.h"
#include "processes/peers.h"
#include "store/store_fixture.h"
#include "store/store_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vellora::peers {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(PeerNames, UserPartKeepsLettersAndDigitsLowerCased) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Jane.Doe-Smith", "janedoesmith"},
      {"", ""},
      {"Bob_42", "bob42"},
      {"\xc3\x89mile Z\xc3\xbcrich", "\xc3\xa9milez\xc3\xbcrich"},               // Émile Zürich
      {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd"},  // Иван
      {"bad\xff"
       "byte",
       "badbyte"},
  };
  for (const auto& c : cases) EXPECT_EQ(user_part(c.name), c.expected) << c.name;
}

TEST(PeerMessages, OnlyJsonObjectsWithinTheLimitsAreMessages) {
  std::string big = R"({"cmd":"status","pad":")";
  big += std::string(MAX_MESSAGE - big.size() - 2, 'x') + "\"}";
  ASSERT_EQ(big.size(), MAX_MESSAGE);
  std::string deep(MAX_DEPTH, '[');
  deep = "{\"a\":" + deep.substr(1) + std::string(MAX_DEPTH - 1, ']') + "}";
  std::string too_deep = "{\"a\":" + std::string(MAX_DEPTH, '[') + std::string(MAX_DEPTH, ']') + "}";
  struct Case {
    std::string bytes;
    bool message;
    const char* why;
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"status"})", true, "a plain request"},
      {big, true, "exactly the limit"},
      {big + " ", false, "one byte over the limit"},
      {"[1,2]", false, "not an object"},
      {"\"text\"", false, "not an object"},
      {"status", false, "not JSON"},
      {"", false, "empty"},
      {"{\"cmd\":\"st\xff\"}", false, "not UTF-8"},
      {R"({"cmd":"status"} trailing)", false, "more than one value"},
      {deep, true, "nested to the limit"},
      {too_deep, false, "nested too deep"},
      {R"({"text":"[[[[[[[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{{{"})", true, "brackets inside a string do not nest"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_message(c.bytes).has_value(), c.message) << c.why;
  }
}

TEST(PeerMessages, EncodedMessagesAreAscii) {
  const std::string bytes = encode_message({{"title", "Caf\xc3\xa9"}});
  EXPECT_EQ(bytes, R"({"title":"Caf\u00e9"})");
  EXPECT_EQ(parse_message(bytes)->at("title"), "Caf\xc3\xa9");
}

// A window's handler whose answers the test sets.
class FakeWindow final : public PeerHandler {
 public:
  explicit FakeWindow(std::optional<StatusRecord> status, PauseRecord pause = {true, {}})
      : status_(std::move(status)), pause_(std::move(pause)) {}
  std::optional<StatusRecord> peer_status() override { return status_; }
  PauseRecord peer_pause() override {
    std::lock_guard lock(mutex_);
    ++pauses_;
    if (throws_) throw std::runtime_error("no session to stop");
    return pause_;
  }
  void peer_resume() override { bump(resumes_); }
  void peer_pause_expired() override { bump(expiries_); }
  int pauses() { return read(pauses_); }
  int resumes() { return read(resumes_); }
  bool wait_resumes(int count) { return wait_for_count(resumes_, count); }
  bool wait_expiries(int count) { return wait_for_count(expiries_, count); }
  bool throws_ = false;

 private:
  std::optional<StatusRecord> status_;
  PauseRecord pause_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int pauses_ = 0;
  int resumes_ = 0;
  int expiries_ = 0;

  void bump(int& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
    changed_.notify_all();
  }
  int read(const int& counter) {
    std::lock_guard lock(mutex_);
    return counter;
  }
  bool wait_for_count(const int& counter, int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return counter >= count; });
  }
};

int self() { return static_cast<int>(platform::current_process_id()); }

// This test process's registry; its user name is one of its own, so that no other
// process's endpoints are seen.
Registry& own_registry() {
  platform::set_env_var("USERNAME", "PeerTest" + std::to_string(self()));
  return registry();
}

// This process serves its own requests as a copy of the program would, and holds the
// background lock, as the process that hands on spoken words does.
class PeerServing : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    own_registry();
    background_ = claim_background();
    ASSERT_TRUE(background_);
  }
  void TearDown() override {
    background_.reset();
    WorkingFolderTest::TearDown();
    for (const auto& handler : own_registry().local_handlers()) {
      own_registry().withdraw(handler, nullptr, nullptr);
    }
    for (const auto& taker : takers_) own_registry().withdraw(nullptr, taker, nullptr);
    for (const auto& host : hosts_) own_registry().withdraw(nullptr, nullptr, host);
  }
  std::shared_ptr<FakeWindow> window(std::optional<StatusRecord> status, PauseRecord pause = {true, {}}) {
    auto made = std::make_shared<FakeWindow>(std::move(status), std::move(pause));
    own_registry().serve(made);
    return made;
  }
  std::shared_ptr<const PromptTaker> taker(PromptTaker take) {
    auto made = std::make_shared<const PromptTaker>(std::move(take));
    takers_.push_back(made);
    own_registry().take_prompts(made);
    return made;
  }
  std::shared_ptr<const RemoteHost> host(RemoteHost answer) {
    auto made = std::make_shared<const RemoteHost>(std::move(answer));
    hosts_.push_back(made);
    own_registry().host_remote(made);
    return made;
  }
  // Connects to this process's own endpoint.
  std::unique_ptr<platform::PeerChannel> connect() {
    own_registry().serve(nullptr);  // starts the listener when no test has yet
    auto result = platform::connect_peer(endpoint_prefix() + std::to_string(self()), self(), 20s);
    EXPECT_TRUE(result.channel) << static_cast<int>(result.failure);
    return std::move(result.channel);
  }
  // Sends raw bytes and answers the reply's bytes, or nothing when the listener closed
  // the connection unanswered.
  std::optional<std::string> exchange(std::string_view bytes) {
    auto channel = connect();
    if (!channel || !channel->send(bytes)) return std::nullopt;
    std::string reply;
    if (channel->receive(reply, MAX_MESSAGE, 30s) != platform::PeerReceive::message) {
      return std::nullopt;
    }
    return reply;
  }
  std::vector<std::shared_ptr<const PromptTaker>> takers_;
  std::vector<std::shared_ptr<const RemoteHost>> hosts_;
  std::optional<HeldLock> background_;
};

TEST_F(PeerServing, StatusMergesEveryWindowOfTheProcess) {
  EXPECT_EQ(exchange(R"({"cmd":"status"})"), "{}");  // no window yet
  window(std::nullopt);                              // cannot say in time
  EXPECT_EQ(exchange(R"({"cmd":"status"})"), "{}");
  window(StatusRecord{1, "Vellora 2 - Garden", false, false});
  window(StatusRecord{1, "", true, false});
  const auto answer = status(self());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->pid, self());
  EXPECT_EQ(answer->title, "Vellora 2 - Garden; Vellora");
  EXPECT_TRUE(answer->busy);
  EXPECT_FALSE(answer->updating);
}

TEST_F(PeerServing, PromptsWithBadFieldsAreNotOfferedToAnyWindow) {
  std::atomic<int> offered{0};
  taker([&](std::int64_t hwnd, const std::string& text) {
    ++offered;
    return hwnd == 77 && text == "hello";
  });
  const std::vector<std::string> bad = {
      R"({"cmd":"prompt","hwnd":"77","text":"hello"})", R"({"cmd":"prompt","hwnd":77,"text":""})",
      R"({"cmd":"prompt","hwnd":77.5,"text":"hello"})", R"({"cmd":"prompt","text":"hello"})",
      R"({"cmd":"prompt","hwnd":77,"text":["hello"]})",
  };
  for (const auto& request : bad) {
    EXPECT_EQ(exchange(request), R"({"taken":false})") << request;
  }
  EXPECT_EQ(offered.load(), 0);
  EXPECT_EQ(send_prompt(self(), 76, "hello"), false);
  EXPECT_EQ(send_prompt(self(), 77, "hello"), true);
  EXPECT_EQ(offered.load(), 2);
}

TEST_F(PeerServing, PromptGoesToTheFirstTakerThatTakesIt) {
  std::vector<int> asked;
  std::mutex mutex;
  auto record = [&](int who, bool takes) {
    return [&, who, takes](std::int64_t, const std::string&) {
      std::lock_guard lock(mutex);
      asked.push_back(who);
      return takes;
    };
  };
  taker(record(1, false));
  taker(record(2, true));
  taker(record(3, true));
  EXPECT_EQ(send_prompt(self(), 5, "open the garden"), true);
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST_F(PeerServing, RemoteAsksHostsUntilOneAnswers) {
  host([](const std::string&) { return std::nullopt; });
  host([](const std::string& folder) -> std::optional<RemoteAnswer> {
    if (folder != "/projects/notes") return std::nullopt;
    return RemoteAnswer{true, "Vellora: Notes on DESK-7", ""};
  });
  host([](const std::string&) { return RemoteAnswer{false, "", "Not signed in."}; });
  const auto on = turn_on_remote(self(), "/projects/notes");
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->on);
  EXPECT_EQ(on->name, "Vellora: Notes on DESK-7");
  const auto refused = turn_on_remote(self(), "/projects/garden");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->on);
  EXPECT_EQ(refused->reason, "Not signed in.");
  EXPECT_EQ(exchange(R"({"cmd":"remote","folder":""})"), "{}");
  EXPECT_EQ(exchange(R"({"cmd":"remote","folder":7})"), "{}");
}

TEST_F(PeerServing, RemoteWithNoWindowOnTheFolderGivesNothing) {
  host([](const std::string&) { return std::nullopt; });
  EXPECT_EQ(turn_on_remote(self(), "/projects/garden"), std::nullopt);
}

TEST_F(PeerServing, PauseIsAllOrNothing) {
  auto first = window(StatusRecord{}, PauseRecord{true, {11, 12}});
  auto second = window(StatusRecord{}, PauseRecord{false, {}});
  auto [connection, answer] = pause(self());
  EXPECT_FALSE(connection.has_value());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->paused);
  EXPECT_EQ(first->pauses(), 1);
  EXPECT_EQ(second->pauses(), 1);
  EXPECT_EQ(first->resumes(), 1);  // the one already paused was resumed
  EXPECT_EQ(second->resumes(), 0);
}

TEST_F(PeerServing, AWindowThatFailsToPauseCountsAsRefusing) {
  auto first = window(StatusRecord{}, PauseRecord{true, {11}});
  auto second = window(StatusRecord{});
  second->throws_ = true;
  auto [connection, answer] = pause(self());
  EXPECT_FALSE(connection.has_value());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->paused);
  EXPECT_EQ(first->resumes(), 1);
}

TEST_F(PeerServing, PauseHoldsUntilResume) {
  auto first = window(StatusRecord{}, PauseRecord{true, {11, 12}});
  auto second = window(StatusRecord{}, PauseRecord{true, {12, 13}});
  auto [connection, answer] = pause(self());
  ASSERT_TRUE(connection.has_value());
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->paused);
  EXPECT_EQ(answer->pids, (std::vector<int>{11, 12, 13}));
  // Other requests are served while the pause holds its connection.
  EXPECT_TRUE(status(self()).has_value());
  EXPECT_EQ(first->resumes(), 0);
  resume(std::move(*connection));
  EXPECT_TRUE(first->wait_resumes(1));
  EXPECT_TRUE(second->wait_resumes(1));
}

TEST_F(PeerServing, AHeldPauseEndsByItselfAfterTheLimit) {
  own_registry().set_pause_hold_limit(300ms);
  auto only = window(StatusRecord{}, PauseRecord{true, {self()}});
  auto [connection, answer] = pause(self());
  ASSERT_TRUE(connection.has_value());
  // The asker holds on and says nothing: the window starts again, and says why.
  EXPECT_TRUE(only->wait_expiries(1));
  EXPECT_EQ(only->resumes(), 0);
  own_registry().set_pause_hold_limit(PAUSE_HOLD_LIMIT);
  // The answer named who answered as the connection showed it, and when each named
  // process started as it came.
  EXPECT_EQ(answer->peer_pid, self());
  EXPECT_EQ(answer->peer_start, platform::process_start_stamp(self()));
  EXPECT_EQ(answer->starts, std::vector<std::uint64_t>{platform::process_start_stamp(self())});
}

TEST_F(PeerServing, OnlyWhatANamedPeerStartedAndStillIsTheSameProcessIsEnded) {
  // A real process that this test process started, as a window starts its Claude Code.
  vellora::testing::Helper child(base_, "instance");
  ASSERT_TRUE(child.wait_for("instance"));
  const auto me = platform::process_start_stamp(self());
  const auto its = platform::process_start_stamp(child.pid());
  ASSERT_NE(its, 0u);
  const std::vector<int> pids{child.pid()};
  struct Case {
    PauseRecord record;
    const char* why;
  };
  const std::vector<Case> spared = {
      {PauseRecord{true, pids, self(), me, {its + 1}}, "it started at another time: another process"},
      {PauseRecord{true, pids, self(), me + 1, {its}}, "the peer is not the process that answered"},
      {PauseRecord{true, pids, self(), 0, {its}}, "the peer was never checked"},
      {PauseRecord{true, pids, child.pid(), its, {its}}, "a process does not descend from itself"},
      {PauseRecord{true, pids, self(), me, {0}}, "it had gone when it was named"},
  };
  for (const auto& c : spared) EXPECT_EQ(end_named(c.record, pids), std::vector<int>{}) << c.why;
  const PauseRecord named{true, pids, self(), me, {its}};
  EXPECT_EQ(end_named(named, {}), std::vector<int>{}) << "not asked for";
  EXPECT_EQ(end_named(named, pids, [](const std::string&) { return false; }), std::vector<int>{});
  EXPECT_FALSE(child.gone());
  EXPECT_EQ(end_named(named, pids), pids);
  EXPECT_TRUE(vellora::testing::wait_until([&] { return child.gone(); }, 30s));
}

TEST_F(PeerServing, AnyMessageOrAClosedConnectionEndsAPause) {
  auto only = window(StatusRecord{});
  const std::vector<std::string> enders = {R"({"cmd":"status"})", "not json at all", std::string(MAX_MESSAGE + 1, ' ')};
  int expected = 0;
  for (const auto& ender : enders) {
    auto channel = connect();
    ASSERT_TRUE(channel->send(R"({"cmd":"pause"})"));
    std::string reply;
    ASSERT_EQ(channel->receive(reply, MAX_MESSAGE, 10s), platform::PeerReceive::message);
    EXPECT_EQ(reply, R"({"paused":true,"pids":[]})");
    ASSERT_TRUE(channel->send(ender));
    EXPECT_TRUE(only->wait_resumes(++expected));
  }
  {
    auto [connection, answer] = pause(self());
    ASSERT_TRUE(connection.has_value());
  }  // closed without a word
  EXPECT_TRUE(only->wait_resumes(++expected));
}

TEST_F(PeerServing, WhatIsNotARequestIsNotAnswered) {
  window(StatusRecord{1, "Vellora", false, false});
  const std::vector<std::string> unanswered = {
      R"({"cmd":"launch"})",      R"({"command":"status"})",         R"(["status"])",
      "{\"cmd\":\"status\xff\"}", std::string(MAX_MESSAGE + 1, ' '), R"({"cmd":"resume"})",
  };
  for (const auto& request : unanswered) {
    EXPECT_EQ(exchange(request), std::nullopt) << request.substr(0, 40);
  }
  // A status request padded to 65,537 bytes is no message either.
  std::string padded = R"({"cmd":"status","pad":")";
  padded += std::string(MAX_MESSAGE + 1 - padded.size() - 2, 'x') + "\"}";
  EXPECT_EQ(exchange(padded), std::nullopt);
  EXPECT_TRUE(exchange(R"({"cmd":"status"})").has_value());  // the listener carries on
}

TEST_F(PeerServing, ReconfigureAndAssistantAnswerTheCallbacks) {
  EXPECT_EQ(exchange(R"({"cmd":"assistant"})"), R"({"showing":false})");
  own_registry().on_show_assistant([] { return true; });
  EXPECT_EQ(exchange(R"({"cmd":"assistant"})"), R"({"showing":true})");
  own_registry().on_show_assistant(nullptr);
  EXPECT_EQ(exchange(R"({"cmd":"reconfigure"})"), R"({"background":false})");
  own_registry().on_reconfigure([] { return true; });
  EXPECT_EQ(exchange(R"({"cmd":"reconfigure"})"), R"({"background":true})");
  own_registry().on_reconfigure(nullptr);
}

TEST_F(PeerServing, SilentAndBadClientsDoNotHoldUpOthers) {
  window(StatusRecord{1, "Vellora", false, false});
  std::vector<std::unique_ptr<platform::PeerChannel>> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(connect());
  constexpr int clients = 64;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      if (i % 4 == 0) {
        auto channel = connect();
        if (channel) channel->send(std::string(MAX_MESSAGE * 2, '{'));
        return;
      }
      // A long wait of the test's own: the machine may be busy; what matters is that
      // every client is answered while the silent ones hold their connections.
      if (exchange(R"({"cmd":"status"})")) ++answered;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), clients - clients / 4);
}

TEST_F(PeerServing, EveryAnswerReachesItsAskerThoughTheListenerClosesAtOnce) {
  // The listener closes each connection as soon as it has answered; the answer must not be
  // thrown away with it.
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    if (exchange(R"({"cmd":"assistant"})")) ++answered;
  }
  EXPECT_EQ(answered, 300);
}

TEST_F(PeerServing, ConnectionsBeyondTheCapWaitForOneToEnd) {
  window(StatusRecord{1, "Vellora", false, false});
  // Each held pause keeps its connection (and its thread) for as long as the asker wants.
  std::vector<std::unique_ptr<platform::PeerChannel>> held;
  for (std::size_t i = 0; i < MAX_CONNECTIONS; ++i) {
    auto channel = connect();
    ASSERT_TRUE(channel);
    ASSERT_TRUE(channel->send(R"({"cmd":"pause"})"));
    std::string reply;
    ASSERT_EQ(channel->receive(reply, MAX_MESSAGE, 30s), platform::PeerReceive::message);
    held.push_back(std::move(channel));
  }
  EXPECT_EQ(own_registry().connections(), MAX_CONNECTIONS);
  auto waiting = std::async(std::launch::async, [this] { return exchange(R"({"cmd":"status"})"); });
  EXPECT_EQ(waiting.wait_for(1s), std::future_status::timeout) << "served beyond the cap";
  EXPECT_EQ(own_registry().connections(), MAX_CONNECTIONS);
  held.pop_back();  // one asker lets go: the waiting client is served
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  const auto answer = waiting.get();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("\"Vellora\""), std::string::npos);
  held.clear();
  EXPECT_TRUE(vellora::testing::wait_until([] { return own_registry().connections() == 0; }, 30s));
}

#ifdef _WIN32
TEST_F(PeerServing, APipeInstanceThatCannotBeMadeIsMadeAgainLater) {
  window(StatusRecord{1, "Vellora", false, false});
  ASSERT_TRUE(exchange(R"({"cmd":"status"})"));
  platform::fail_peer_instances(3);
  const auto name = endpoint_prefix() + std::to_string(self());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // While no instance waits, the endpoint is missing for a moment; a client tries again.
    std::optional<std::string> reply;
    ASSERT_TRUE(vellora::testing::wait_until(
        [&] {
          auto result = platform::connect_peer(name, self(), 1s);
          if (!result.channel || !result.channel->send(R"({"cmd":"status"})")) return false;
          std::string bytes;
          if (result.channel->receive(bytes, MAX_MESSAGE, 10s) != platform::PeerReceive::message) return false;
          reply = bytes;
          return true;
        },
        30s));
    EXPECT_NE(reply->find("\"Vellora\""), std::string::npos);
  }
}
#endif

TEST_F(PeerServing, ListingFindsOwnEndpointButFindLeavesItOut) {
  connect();
  const auto names = platform::list_peer_endpoints(endpoint_prefix());
  if (!names) GTEST_SKIP() << "this system cannot list its pipes (Wine cannot)";
  EXPECT_NE(std::find(names->begin(), names->end(), endpoint_prefix() + std::to_string(self())), names->end());
  for (int pid : find()) EXPECT_NE(pid, self());
}

TEST_F(PeerServing, ASecondListenerOfOneNameFails) {
  connect();
  EXPECT_EQ(platform::listen_peer(endpoint_prefix() + std::to_string(self())), nullptr);
}

TEST_F(PeerServing, ConnectingChecksWhoServes) {
  connect();
  const auto name = endpoint_prefix() + std::to_string(self());
  EXPECT_EQ(platform::connect_peer(name, self() + 1, 1s).failure, platform::PeerConnectFailure::impostor);
  EXPECT_EQ(platform::connect_peer(endpoint_prefix() + "999999999", 999999999, 1s).failure,
            platform::PeerConnectFailure::missing);
  EXPECT_EQ(status(999999999), std::nullopt);
}

#ifdef _WIN32
// A message-mode pipe delivers a message longer than the reader's limit piece by piece, and
// each piece may wait: the whole drain keeps to the wait the receive was given, so a writer
// cannot hold the connection's thread piece after piece. (A writer that is slow between
// pieces cannot be made from here; a message whose drain takes longer than the wait shows
// the same bound.)
TEST(PeerPipe, AnOversizedMessageIsThrownAwayWithinTheReceivesWait) {
  const std::string name = endpoint_prefix() + "drain" + std::to_string(self());
  auto listener = platform::listen_peer(name);
  ASSERT_TRUE(listener);
  auto client = platform::connect_peer(name, self(), 5s);
  ASSERT_TRUE(client.channel) << static_cast<int>(client.failure);
  auto server = listener->accept();
  ASSERT_TRUE(server);

  constexpr std::size_t LIMIT = 1024;
  const std::string big(32u << 20, 'x');
  const auto sent_later = [&](std::vector<std::string> messages) {
    return std::async(std::launch::async, [&client, messages = std::move(messages)] {
      for (const std::string& m : messages) {
        if (!client.channel->send(m)) return false;
      }
      return true;
    });
  };

  // With time enough, the whole message is thrown away and the next one is read.
  auto sending = sent_later({big, "next"});
  std::string got;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(server->receive(got, LIMIT, 60s), platform::PeerReceive::oversize);
  const auto whole = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(server->receive(got, LIMIT, 10s), platform::PeerReceive::message);
  EXPECT_EQ(got, "next");
  EXPECT_TRUE(sending.get());
  if (whole < 40ms) GTEST_SKIP() << "this machine drains 32 MiB too fast to show the bound";

  // With a quarter of that time, the drain stops at the wait and the channel counts as
  // closed, rather than reading on to the end.
  sending = sent_later({big});
  std::this_thread::sleep_for(500ms);  // the message is waiting before the receive begins
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(whole / 4);
  const auto second = std::chrono::steady_clock::now();
  EXPECT_EQ(server->receive(got, LIMIT, wait), platform::PeerReceive::closed) << wait.count() << " ms";
  EXPECT_LT(std::chrono::steady_clock::now() - second, whole / 2) << "the drain kept to the wait";
  server.reset();  // the writer's send fails once the reader has gone
  EXPECT_FALSE(sending.get());
}
#endif

}  // namespace
}  // namespace vellora::peers
