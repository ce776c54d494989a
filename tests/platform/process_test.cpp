#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helper_os.h"
#include "platform/files.h"
#include "platform/process.h"

using namespace std::chrono_literals;
using vellora::platform::ChildProcess;
using vellora::platform::HiddenResult;
using vellora::platform::run_hidden;
using vellora::platform::spawn;
using vellora::platform::SpawnFailure;
using vellora::platform::SpawnOptions;

namespace {

const std::string helper = TEST_HELPER;
const std::string owner = TEST_OWNER;
constexpr bool on_windows = TEST_ON_WINDOWS;

std::vector<std::string> helper_args(std::initializer_list<std::string> steps) {
  std::vector<std::string> argv{helper};
  argv.insert(argv.end(), steps);
  return argv;
}

HiddenResult run(std::initializer_list<std::string> steps,
                 const std::optional<vellora::platform::Environment>& env = std::nullopt, const std::string& cwd = "") {
  return run_hidden(helper_args(steps), cwd, 60s, env);
}

std::string read_all(ChildProcess& child, bool from_stderr = false) {
  std::string text;
  char buffer[4096];
  for (;;) {
    std::size_t got = from_stderr ? child.read_stderr(buffer, sizeof buffer) : child.read_stdout(buffer, sizeof buffer);
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

std::filesystem::path fresh_folder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("vellora-process-test-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

TEST(HiddenRunner, CapturesStreamsApartAndExitCodes) {
  struct Case {
    std::initializer_list<std::string> steps;
    std::string out, err;
    int code;
  } cases[] = {
      {{"out", "hello", "err", "oops"}, "hello", "oops", 0},
      {{"err", "only error", "exit", "3"}, "", "only error", 3},
      {{"out", "a", "err", "b", "out", "c", "exit", "255"}, "ac", "b", 255},
      {{}, "", "", 0},
  };
  for (const Case& c : cases) {
    HiddenResult r = run(c.steps);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.code);
  }
}

TEST(HiddenRunner, ReplacesUndecodableBytes) {
  // "é" is kept; a lone continuation byte and a cut sequence become U+FFFD each.
  HiddenResult r = run({"hex", "c3a980e282"});
  EXPECT_EQ(r.out, "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(HiddenRunner, KillsAtTheTimeoutAndKeepsWhatCameBefore) {
  auto start = std::chrono::steady_clock::now();
  // The time-out leaves room for a slow start (a loaded machine, Wine) before "partial".
  HiddenResult r = run_hidden(helper_args({"out", "partial", "sleep", "60000"}), "", 5000ms);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.out, "partial");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(HiddenRunner, KillsWhatTheCommandStartedAtTheTimeout) {
  auto folder = fresh_folder("group");
  auto marker = folder / "grandchild-ran";
  HiddenResult r =
      run_hidden(helper_args({"spawn", "4", "sleep", "8000", "touch", marker.string(), "sleep", "60000"}), "", 4000ms);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.out, "spawned\n");
  // The grandchild would have written its file 8 s after it started; give it ample time.
  std::this_thread::sleep_for(7s);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// What a test starts ends with the test program, not with its own parent: a helper's child
// outlives the helper (as a window outlives the process that started it), and a program
// that owns its processes' lives as a test program does takes them along when it ends by
// itself, killed by nobody.
TEST(TestLifetime, AChildOutlivesItsParentButNotTheTestProgram) {
  auto folder = fresh_folder("lifetime");
  for (const std::string& parent : {helper, owner}) {
    const bool owns = parent == owner;
    auto started = folder / (owns ? "owner-child-ran" : "helper-child-ran");
    auto late = folder / (owns ? "owner-child-finished" : "helper-child-finished");
    // The parent exits as soon as its child runs; the child finishes 3 s later.
    HiddenResult r = run_hidden({parent, "spawn", "6", "touch", started.string(), "sleep", "3000", "touch",
                                 late.string(), "wait-for", started.string()},
                                "", 60s);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_EQ(r.exit_code, 0) << parent;
    EXPECT_EQ(r.out, "spawned\n") << parent;
    EXPECT_TRUE(std::filesystem::exists(started)) << parent;
    std::this_thread::sleep_for(7s);
    EXPECT_EQ(std::filesystem::exists(late), !owns) << parent;
  }
}

TEST(HiddenRunner, ReportsWhyItCouldNotStart) {
  HiddenResult missing = run_hidden({"vellora-no-such-program-here"}, "", 10s);
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.failure, SpawnFailure::not_found);

  auto folder = fresh_folder("bad-folder");
  HiddenResult bad_folder = run_hidden({helper}, (folder / "missing").string(), 10s);
  EXPECT_FALSE(bad_folder.started);
  EXPECT_EQ(bad_folder.failure, SpawnFailure::bad_folder);
}

TEST(Spawn, RunsInTheGivenFolder) {
  auto folder = fresh_folder("cwd");
  HiddenResult r = run({"cwd"}, std::nullopt, folder.string());
  EXPECT_TRUE(std::filesystem::equivalent(vellora::platform::to_path(r.out), folder)) << r.out;
}

TEST(Spawn, EnvironmentIsTheOneGivenOrThisProcesss) {
  vellora::platform::Environment env{{"VELLORA_TEST_VALUE", "caf\xC3\xA9 au lait"}};
  if (on_windows) env.emplace_back("SystemRoot", "C:\\windows");
  EXPECT_EQ(run({"env", "VELLORA_TEST_VALUE"}, env).out, "caf\xC3\xA9 au lait");
  EXPECT_EQ(run({"env", "PATH"}, env).out, "<unset>");
  EXPECT_NE(run({"env", "PATH"}).out, "<unset>");
  // Windows children must never search their current folder for programs.
  EXPECT_EQ(run({"env", "NoDefaultCurrentDirectoryInExePath"}, env).out, on_windows ? "1" : "<unset>");
}

TEST(Spawn, ArgumentsArriveExactly) {
  std::vector<std::string> tricky = {
      "plain",         "two words",   "",
      "quote\"inside", "trailing\\",  "back\\\\slashes\\\" and quote",
      "tab\there",     "caf\xC3\xA9", "\\\\server\\share\\",
      "a\\b c",
  };
  std::vector<std::string> argv = helper_args({"args"});
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  HiddenResult r = run_hidden(argv, "", 60s);
  std::string expected;
  for (const std::string& a : tricky) expected += a + "\n";
  EXPECT_EQ(r.out, expected);
}

TEST(Spawn, ChildInheritsOnlyItsThreePipeEnds) {
  auto folder = fresh_folder("fds");
  // A stream opened without close-on-exec: the child must still not see it.
  std::FILE* leak = std::fopen((folder / "open.txt").string().c_str(), "w");
  ASSERT_NE(leak, nullptr);
  HiddenResult r = run({"fds", os_handle_of(leak)});
  std::fclose(leak);
  EXPECT_EQ(r.out, on_windows ? "absent" : "3");
}

TEST(ChildProcess, EchoesALargeStdinThroughPipes) {
  SpawnOptions options;
  options.argv = helper_args({"echo", "err", "done"});
  auto spawned = spawn(options);
  ASSERT_TRUE(spawned) << spawned.message;
  ChildProcess& child = *spawned.process;
  EXPECT_GT(child.pid(), 0);
  std::string input;
  for (int i = 0; input.size() < 1'000'000; ++i) input += "line " + std::to_string(i) + "\n";
  std::string out, err;
  std::thread out_reader([&] { out = read_all(child); });
  std::thread err_reader([&] { err = read_all(child, true); });
  EXPECT_TRUE(child.write_stdin(input));
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  out_reader.join();
  err_reader.join();
  EXPECT_EQ(out, input);
  EXPECT_EQ(err, "done");
  EXPECT_EQ(child.exit_code(), 0);
}

TEST(ChildProcess, WaitTerminateKillAndWritesAfterExit) {
  for (bool use_kill : {false, true}) {
    SpawnOptions options;
    options.argv = helper_args({"sleep", "60000"});
    auto spawned = spawn(options);
    ASSERT_TRUE(spawned);
    ChildProcess& child = *spawned.process;
    EXPECT_EQ(child.wait_for(50ms), std::nullopt);
    EXPECT_EQ(child.exit_code(), std::nullopt);
    if (use_kill) {
      child.kill();
    } else {
      child.terminate();
    }
    std::optional<int> code = child.wait_for(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    // The child is gone: writing fails instead of ending this process.
    EXPECT_FALSE(child.write_stdin(std::string(1 << 20, 'x')));
    child.kill();  // harmless once it has ended
  }
}

TEST(ChildProcess, CancelReadsWakesABlockedReader) {
  SpawnOptions options;
  options.argv = helper_args({"sleep", "60000"});
  auto spawned = spawn(options);
  ASSERT_TRUE(spawned);
  ChildProcess& child = *spawned.process;
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    read_all(child);
    returned = true;
  });
  child.cancel_reads();
  reader.join();
  EXPECT_TRUE(returned);
  char c;
  EXPECT_EQ(child.read_stderr(&c, 1), 0u);
  child.kill();
  child.wait();
}

TEST(CommandLine, QuotesByTheRuntimesRules) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"C:\\Windows\\System32\\cmd.exe", "/c", "claude", "doctor"}, "C:\\Windows\\System32\\cmd.exe /c claude doctor"},
      {{"a b", ""}, "\"a b\" \"\""},
      {{"x", "say \"hi\""}, "x \"say \\\"hi\\\"\""},
      {{"x", "C:\\path with space\\"}, "x \"C:\\path with space\\\\\""},
      {{"x", "a\\\\b"}, "x a\\\\b"},
      {{"x", "a\\\"b"}, "x \"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vellora::platform::quote_command_line(c.argv), c.line);
}

TEST(Utf8, ReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong: both bytes bad
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                                            // cut sequence, then ASCII
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(vellora::platform::replace_invalid_utf8(c.in), c.out);
}
