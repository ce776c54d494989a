// The Self Drive tools through the in-process tool server on real windows of our own (under
// Wine in the build's tests): a window's driver with a fake voice over the real keyboard-and-
// mouse channel, the real chord keys and input hooks, driving the "Garden Shop" window of a
// test program of its own while the user's window ("Notes", another copy) waits behind.
// Where Wine's UI Automation lacks what a tool needs, the case asks Wine directly, checks
// that the tool says honestly that it found nothing, and is skipped naming what is missing;
// on Windows every case runs whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "drive/drive_fixture.h"
#include "drive/driver.h"
#include "drive/gate.h"
#include "drive/tool_calls.h"
#include "drive/tools/tool_server.h"
#include "platform/desktop_windows.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/shell_links.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/synthetic_input.h"
#include "selfdrive/win32/start_menu.h"
#include "selfdrive/win32/wine_limits.h"
#include "speech/speech_channels.h"

namespace vellora::selfdrive::testing {
namespace {

using vellora::testing::wine_lacks_children;
using vellora::testing::wine_lacks_focus;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of the test window program, and the lines it writes.
class Shop {
 public:
  explicit Shop(const std::string& title) {
    platform::SpawnOptions options;
    options.argv = {TARGET_WINDOW, title};
    auto started = platform::spawn(options);
    if (!started) throw std::runtime_error("the test window program did not start: " + started.message);
    process_ = std::move(started.process);
    reader_ = std::thread([this] {
      std::string pending;
      char buffer[512];
      while (const std::size_t n = process_->read_stdout(buffer, sizeof buffer)) {
        pending.append(buffer, n);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
          std::string line = pending.substr(0, end);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          events.add(line);
        }
      }
    });
  }
  ~Shop() {
    process_->kill();
    process_->wait_for(std::chrono::seconds(10));
    process_->cancel_reads();
    reader_.join();
  }
  // The frame, once it is showing; nothing within twenty seconds.
  HWND frame() {
    if (!frame_ && eventually([&] { return !starting("ready ").empty(); }, 20)) {
      frame_ = reinterpret_cast<HWND>(std::stoull(starting("ready ").substr(6)));
    }
    return frame_;
  }
  // The first line beginning with `start`, or "".
  std::string starting(const std::string& start) {
    for (const auto& line : events.all()) {
      if (line.rfind(start, 0) == 0) return line;
    }
    return {};
  }
  // The child window showing `text` (or, with `by_class`, of that window class), found as
  // any program may find another's.
  HWND child(const std::wstring& text, bool by_class = false) {
    struct Search {
      std::wstring text;
      bool by_class;
      HWND found = nullptr;
    } search{text, by_class};
    EnumChildWindows(
        frame_,
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          wchar_t shown[128] = {};
          if (s->by_class) {
            GetClassNameW(window, shown, 128);
          } else {
            GetWindowTextW(window, shown, 128);
          }
          if (s->text != shown) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // The centre of the child showing `text`, in the frame's client coordinates: what see
  // would have given Claude.
  POINT centre_of(const std::wstring& text, bool by_class = false) {
    RECT r{};
    GetWindowRect(child(text, by_class), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(frame_, &p);
    return p;
  }

  Lines events;

 private:
  std::unique_ptr<platform::ChildProcess> process_;
  std::thread reader_;
  HWND frame_ = nullptr;
};

bool front(HWND window) {
  SetForegroundWindow(window);
  return eventually([&] { return GetForegroundWindow() == window; });
}

class WineTools : public ::testing::Test {
 protected:
  void SetUp() override {
    notes_ = std::make_unique<Shop>("Notes");
    shop_ = std::make_unique<Shop>("Garden Shop");
    ASSERT_TRUE(notes_->frame() && shop_->frame()) << "the test windows never showed";
    // The user is in their own window as the drive begins.
    ASSERT_TRUE(front(notes_->frame()));

    driver = test_driver(heard, transcript, notices, cues, [] {});
    driver->borrow_engine(BorrowedEngine{[this] { ++interrupts; }, [](engine::ToolGuard) {}});
    server = build_server(std::make_shared<Pending>(driver));
  }
  void TearDown() override {
    if (driver) driver->finish();
    driver.reset();
    shop_.reset();
    notes_.reset();
  }

  json tool(const std::string& name, json arguments = json::object()) { return call(*server, name, arguments); }
  // A call that waits for the user's answer, on a thread of its own.
  std::future<json> later(const std::string& name, json arguments) {
    return std::async(std::launch::async, [this, name, arguments] { return tool(name, arguments); });
  }
  std::string shop_key() { return std::to_string(reinterpret_cast<std::uintptr_t>(shop_->frame())); }
  // Starts a drive in `mode` and makes the shop its target.
  void drive_shop(const std::string& mode) {
    driver->set_default_mode(mode);
    const json started = tool("start_drive", {{"task", "Tend the shop."}, {"mode", mode}});
    ASSERT_FALSE(is_error(started)) << text_of(started);
    const json chosen = tool("choose_target", {{"key", shop_key()}, {"description", "Bring the shop forward."}});
    ASSERT_TRUE(contains(text_of(chosen), "Target is now Garden Shop.")) << text_of(chosen);
  }
  // A click on the shop's control showing `label`, named as Claude names it from a picture.
  json click_on(const std::wstring& label, const std::string& name, const std::string& description,
                json until = nullptr) {
    const POINT at = shop_->centre_of(label);
    json arguments = {{"control", name}, {"x", at.x}, {"y", at.y}, {"description", description}};
    if (!until.is_null()) arguments["until"] = until;
    return tool("click", arguments);
  }
  // The user presses a Self Drive key, as the real chord.
  static void press(const char* word) {
    for (const DriveKey& key : DRIVE_KEYS) {
      if (key.word == word) send_batch(chord_events(parse_key(written_chord(key.spoken))));
    }
  }

  Heard heard;
  Lines transcript, notices, cues;
  std::atomic<int> interrupts{0};
  std::shared_ptr<Driver> driver;
  std::shared_ptr<const sdk::ToolServer> server;
  std::unique_ptr<Shop> notes_, shop_;
};

TEST_F(WineTools, TheShopIsListedPicturedChosenAndTheUsersWindowHandedBack) {
  const std::string listed = text_of(tool("list_targets"));
  EXPECT_TRUE(contains(listed, shop_key() + ": Garden Shop (app: drive_target_window)")) << listed;
  EXPECT_TRUE(contains(listed, ": Notes (app: drive_target_window)")) << listed;
  EXPECT_FALSE(contains(listed, "Shop settings")) << listed;

  const json seen = tool("see_window", {{"key", shop_key()}});
  ASSERT_FALSE(is_error(seen)) << text_of(seen);
  EXPECT_EQ(seen["content"][0]["type"], "image");
  EXPECT_EQ(seen["content"][0]["data"].get<std::string>().rfind("iVBOR", 0), 0u) << "a PNG in Base64";
  EXPECT_EQ(text_of(seen).rfind("A picture of Garden Shop.", 0), 0u) << text_of(seen);
  EXPECT_TRUE(cues.holds(std::string(CUE_SHUTTER)));
  EXPECT_TRUE(notices.holds("Claude took a picture of Garden Shop."));

  driver->set_default_mode("unattended");
  const json started = tool("start_drive", {{"task", "Tend the shop."}, {"mode", "unattended"}});
  ASSERT_FALSE(is_error(started)) << text_of(started);
  EXPECT_TRUE(contains(text_of(started), "\n  " + shop_key() + ": Garden Shop")) << text_of(started);
  const std::string chosen =
      text_of(tool("choose_target", {{"key", shop_key()}, {"description", "Bring the shop forward."}}));
  EXPECT_TRUE(contains(chosen, "It is now at the front.")) << chosen;
  EXPECT_TRUE(contains(chosen, " Target is now Garden Shop.")) << chosen;
  EXPECT_EQ(GetForegroundWindow(), shop_->frame());
  EXPECT_TRUE(heard.wait_for_line("I will bring the shop forward"));

  const json picture = tool("see");
  ASSERT_FALSE(is_error(picture)) << text_of(picture);
  EXPECT_EQ(picture["content"][0]["type"], "image");
  EXPECT_TRUE(std::regex_search(text_of(picture), std::regex("^A picture of Garden Shop\\. It is \\d+ by \\d+ pixels")))
      << text_of(picture);

  EXPECT_EQ(text_of(tool("say", {{"text", "The shop has two buttons."}})), "Said.");
  EXPECT_TRUE(heard.wait_for_line("The shop has two buttons."));
  const std::string ended = text_of(tool("end_drive", {{"summary", "The shop is tended."}}));
  EXPECT_EQ(ended.rfind("The drive is over and the user has the machine back.", 0), 0u) << ended;
  EXPECT_TRUE(heard.wait_for_line("The shop is tended."));
  EXPECT_TRUE(heard.wait_for_line("Finished driving."));
  EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == notes_->frame(); }))
      << "the user's window is handed back";
}

TEST_F(WineTools, AButtonIsPressedByItsNameAndPlace) {
  drive_shop("unattended");
  const std::string pressed = text_of(click_on(L"Save", "Save", "Press the Save button."));
  EXPECT_EQ(pressed.rfind("Sent", 0), 0u) << pressed;
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("pressed Save"); })) << pressed;
  EXPECT_TRUE(heard.wait_for_line("I will press the Save button"));
  EXPECT_FALSE(shop_->events.holds("pressed Delete all"));
}

TEST_F(WineTools, StepByStepTypesIntoTheFieldAndArrowsThroughTheListOnceEachIsAllowed) {
  drive_shop("step by step");
  // The shop opens with focus in its Note field.
  auto typed = later("type_text", {{"text", "Plant tulips"}, {"description", "Type the note."}});
  ASSERT_TRUE(heard.wait_for_line("I will type the note. Continue?"));
  EXPECT_FALSE(shop_->events.holds("note P")) << "nothing was typed before the user carried on";
  press("continue");
  const std::string words = text_of(typed.get());
  EXPECT_EQ(words.rfind("Sent", 0), 0u) << words;
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("note Plant tulips"); })) << words;

  // A Tab only moves: it is spoken and never asked.
  heard.clear();
  const std::string tabbed = text_of(tool("send_key", {{"key", "tab"}, {"description", "Tab to the fruit list."}}));
  EXPECT_EQ(tabbed.rfind("Sent", 0), 0u) << tabbed;
  EXPECT_TRUE(heard.wait_for_line("I will tab to the fruit list"));
  for (const auto& line : heard.lines()) EXPECT_FALSE(contains(line, "Continue?")) << line;

  auto arrowed = later("send_key", {{"key", "down"}, {"description", "Go down to Apples."}});
  ASSERT_TRUE(heard.wait_for_line("I will go down to Apples. Continue?"));
  press("continue");
  EXPECT_EQ(text_of(arrowed.get()).rfind("Sent", 0), 0u);
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("chose Apples"); }));
}

TEST_F(WineTools, AnIrreversibleWordIsAskedAboutAndTheUsersSkipAndStopAreHonoured) {
  drive_shop("supervised");
  const std::string saved = text_of(click_on(L"Save", "Save", "Press the Save button."));
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("pressed Save"); })) << saved;
  for (const auto& line : heard.lines()) EXPECT_FALSE(contains(line, "cannot be undone")) << "Save is not asked";

  auto deleting = later("click", {{"control", "Delete all"},
                                  {"x", shop_->centre_of(L"Delete all").x},
                                  {"y", shop_->centre_of(L"Delete all").y},
                                  {"description", "Press the red button."}});
  ASSERT_TRUE(heard.wait_for_line("This one cannot be undone, so I am asking. I will press the red button. Continue?"))
      << "the control's own name makes the step asked";
  press("skip");
  EXPECT_EQ(text_of(deleting.get()), "skipped. The user skipped this action.");
  EXPECT_TRUE(heard.wait_for_line("Skipped."));

  // After a skip the next step must be planned afresh: read first, then ask again, and stop.
  ASSERT_FALSE(is_error(tool("read")));
  auto again = later("click", {{"control", "Delete all"},
                               {"x", shop_->centre_of(L"Delete all").x},
                               {"y", shop_->centre_of(L"Delete all").y},
                               {"description", "Press Delete all."}});
  ASSERT_TRUE(heard.wait_for_line("I will press Delete all. Continue?"));
  press("abort");
  EXPECT_EQ(text_of(again.get()), "stopped. The user stopped the run. Do not try anything else.");
  EXPECT_GE(interrupts.load(), 1) << "the stop key cancels the turn";
  driver->notify_turn_ended();
  EXPECT_TRUE(heard.wait_for_line("Stopped."));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(shop_->events.holds("pressed Delete all")) << "neither asked step reached the shop";
}

TEST_F(WineTools, AWaitEndsWhenTheAppOpensAWindowAndSaysWhenNothingHappens) {
  drive_shop("unattended");
  const std::string opened =
      text_of(click_on(L"Open settings", "Open settings", "Press Open settings.", {{"text", "Done"}}));
  EXPECT_TRUE(heard.wait_for_line("I will press Open settings, and wait for 'Done'"));
  EXPECT_TRUE(shop_->events.holds("pressed Open settings")) << opened;
  EXPECT_TRUE(contains(opened, " seconds after it was sent, the app opened a new window: 'Shop settings'.")) << opened;

  ASSERT_TRUE(front(shop_->frame()));
  const std::string waited = text_of(tool("wait_for", {{"seconds", 1}, {"description", "Wait for the shop."}}));
  EXPECT_EQ(waited.rfind("Nothing happened in the ", 0), 0u) << waited;
}

TEST_F(WineTools, TheWheelAndADragGoWhereTheyArePointed) {
  drive_shop("unattended");
  const POINT list = shop_->centre_of(L"ListBox", true);
  const std::string scrolled = text_of(
      tool("scroll", {{"x", list.x}, {"y", list.y}, {"amount", 2}, {"description", "Scroll down the fruit list."}}));
  EXPECT_FALSE(contains(scrolled, "refused")) << scrolled;
  EXPECT_TRUE(heard.wait_for_line("I will scroll down the fruit list"));
  const auto turned = [&] {
    int rotation = 0;
    for (const auto& line : shop_->events.all()) {
      if (line.rfind("wheel ", 0) == 0) rotation += std::stoi(line.substr(6));
    }
    return rotation;
  };
  EXPECT_TRUE(eventually([&] { return turned() == -240; })) << turned() << " after " << scrolled;

  const POINT pad = shop_->centre_of(L"Pad");
  const std::string dragged = text_of(tool("drag", {{"from_x", pad.x - 60},
                                                    {"from_y", pad.y},
                                                    {"to_x", pad.x + 60},
                                                    {"to_y", pad.y},
                                                    {"what", "the left end of the pad"},
                                                    {"onto", "its right end"},
                                                    {"description", "Drag across the pad."}}));
  EXPECT_TRUE(contains(dragged, "A drag can never report whether it landed")) << dragged;
  EXPECT_TRUE(eventually([&] { return !shop_->starting("dragged ").empty(); })) << dragged;
  EXPECT_EQ(shop_->starting("dragged "), "dragged 120 0");
}

TEST_F(WineTools, OpenAppStartsAnApplicationFromItsStartMenuShortcut) {
  std::string answer;
  {
    const vellora::testing::StartMenuStandIn menu("vellora-apps");
    platform::set_env_var("VT_SHOP_TITLE", "Seed Catalogue");
    platform::ShellScope shell;
    const platform::ShellError written =
        platform::write_shortcut(platform::path_string(menu.programs() / "Seed Catalogue.lnk"),
                                 platform::path_string(std::filesystem::absolute(TARGET_WINDOW)), "A test shop");
    ASSERT_FALSE(written) << *written;
    answer = text_of(tool("open_app", {{"name", "seed catalogue"}, {"description", "Open the seed catalogue."}}));
    platform::set_env_var("VT_SHOP_TITLE", std::nullopt);
  }
  HWND opened = nullptr;
  eventually([&] { return (opened = FindWindowW(nullptr, L"Seed Catalogue")) != nullptr; });
  ASSERT_NE(opened, nullptr) << answer;
  DWORD pid = 0;
  GetWindowThreadProcessId(opened, &pid);
  const std::string listed = text_of(tool("list_targets"));
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  EXPECT_TRUE(contains(answer, "Seed Catalogue")) << answer;
  EXPECT_TRUE(contains(answer, "No drive is under way, so nothing was said aloud")) << answer;
  EXPECT_TRUE(contains(listed, ": Seed Catalogue (app: drive_target_window)")) << listed;
}

// What needs the window's controls through UI Automation: look, finding a control by its
// name, activate and set_field by the number look gave, read, and where focus is.
TEST_F(WineTools, ControlsAreFoundByNameAndWorkedByTheirNumbers) {
  drive_shop("unattended");
  if (const std::string lacks = wine_lacks_children(shop_->frame()); !lacks.empty()) {
    // Nothing is made up: each tool says it found nothing, and nothing numbered is worked.
    EXPECT_TRUE(contains(text_of(tool("look", {{"containing", "Save"}})), "Nothing readable in it."));
    EXPECT_TRUE(contains(text_of(tool("read")), "No text in it."));
    EXPECT_EQ(text_of(tool("activate", {{"number", 1}, {"description", "Press the Save button."}})),
              "refused. Nothing was done: the last look at this window had no number 1. Look first, and use a number "
              "it gives you.");
    EXPECT_FALSE(shop_->events.holds("pressed Save"));
    GTEST_SKIP() << lacks;
  }
  const std::string found = text_of(tool("look", {{"containing", "Save"}}));
  std::smatch number;
  ASSERT_TRUE(std::regex_search(found, number, std::regex("(\\d+): button 'Save'"))) << found;
  const std::string pressed =
      text_of(tool("activate", {{"number", std::stoi(number[1])}, {"description", "Press the Save button."}}));
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("pressed Save"); })) << pressed;

  const std::string fields = text_of(tool("look", {{"containing", "Note"}}));
  ASSERT_TRUE(std::regex_search(fields, number, std::regex("(\\d+): edit 'Note'"))) << fields;
  const std::string filled = text_of(tool(
      "set_field", {{"number", std::stoi(number[1])}, {"text", "Water roses"}, {"description", "Fill the note."}}));
  EXPECT_TRUE(eventually([&] { return shop_->events.holds("note Water roses"); })) << filled;
  EXPECT_TRUE(contains(text_of(tool("read")), "Water roses"));
}

TEST_F(WineTools, ChoosingTheTargetSaysWhereKeyboardFocusIs) {
  drive_shop("unattended");
  const HWND note = shop_->child(L"Edit", true);
  ASSERT_NE(note, nullptr);
  if (const std::string lacks = wine_lacks_focus(note); !lacks.empty()) GTEST_SKIP() << lacks;
  const std::string chosen =
      text_of(tool("choose_target", {{"key", shop_key()}, {"description", "Bring the shop forward."}}));
  EXPECT_TRUE(contains(chosen, "Keyboard focus is on edit")) << chosen;
}

// With the real parts: the system's voices, the screen readers and the sound cues. Wine's
// voice object names a voice that has no synthesiser behind it, so nothing here can speak.
TEST_F(WineTools, WithNothingThatCanSpeakNoDriveStarts) {
  if (speech::detect()) GTEST_SKIP() << "this system can speak, so a drive would start";
  const auto real = std::make_shared<Driver>(std::nullopt, [this](const std::string& line) { transcript.add(line); });
  real->borrow_engine(BorrowedEngine{[this] { ++interrupts; }, [](engine::ToolGuard) {}});
  const auto tools = build_server(std::make_shared<Pending>(real));
  const json started = call(*tools, "start_drive", {{"task", "Tend the shop."}, {"mode", "unattended"}});
  EXPECT_TRUE(is_error(started));
  EXPECT_EQ(text_of(started),
            "The drive could not be started: No way to speak was found, so Self Drive will not start. Windows speech "
            "is normally always available.");
  EXPECT_FALSE(real->active());
  EXPECT_EQ(text_of(call(*tools, "look")), NOT_DRIVING);
  // Nothing of the drive is left holding the chord keys.
  Hotkeys keys([](const std::string&) {});
  EXPECT_NO_THROW(keys.start());
  keys.stop();
}

}  // namespace
}  // namespace vellora::selfdrive::testing
