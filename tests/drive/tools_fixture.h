// A window's driver on the simulated desktop, for the Self Drive tools' tests: a fake voice
// that keeps every line, the chord keys as the system would deliver them, the cues and the
// lines the window would show recorded, a borrowed engine that counts its interrupts, and
// two windows: the user's own and a Mail window with Send and Save buttons.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "drive/drive_fixture.h"
#include "drive/driver.h"
#include "drive/tool_calls.h"
#include "drive/tools/tool_server.h"
#include "platform/posix/simulated_desktop.h"
#include "platform/posix/simulated_hot_keys.h"
#include "selfdrive/desktop_channel.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/simulated_fixture.h"

namespace vellora::selfdrive::testing {

namespace sim = platform::simulated;

class ToolsTest : public vellora::testing::SimulatedDesktopTest {
 protected:
  void SetUp() override {
    SimulatedDesktopTest::SetUp();
    user_ = sim::add_window({.title = "Vellora - notes", .client = vellora::testing::TEST_FRAME, .process_id = 5});
    mail_ = sim::add_window(
        {.title = "Mail", .client = vellora::testing::TEST_FRAME, .process_id = 9, .pixels = drawing()});
    sim::set_process_path(9, "/apps/mail.exe");
    sim::set_elements(mail_, {.control_type = CONTROL_WINDOW,
                              .name = "Mail",
                              .children = {vellora::testing::button("Send", 0), vellora::testing::button("Save", 1)}});
    sim::set_foreground(user_);

    driver = test_driver(
        heard, transcript, notices, cues, [this] { ++heartbeats; }, &on_cue);
    driver->borrow_engine(
        BorrowedEngine{[this] { ++interrupts; }, [this](engine::ToolGuard guard) { this->guard = std::move(guard); }});
    pending = std::make_shared<Pending>(driver);
    server = build_server(pending);
  }
  void TearDown() override {
    if (driver) driver->finish();
    driver.reset();
    SimulatedDesktopTest::TearDown();
  }

  // What Mail draws: red above, white below.
  static platform::Pixels drawing() {
    platform::Pixels pixels = sim::solid(400, 300, 200, 40, 40);
    std::fill(pixels.bgra.begin() + pixels.bgra.size() / 2, pixels.bgra.end(), '\xff');
    return pixels;
  }
  json tool(const std::string& name, json arguments = json::object()) { return call(*server, name, arguments); }
  // A call that may wait for the user's answer, on a thread of its own.
  std::future<json> later(const std::string& name, json arguments) {
    return std::async(std::launch::async, [this, name, arguments] { return tool(name, arguments); });
  }
  static void press(const char* word) { ASSERT_TRUE(sim::press_hot_key(CHORD_MODIFIERS, key_of(word))) << word; }
  std::string mail_key() const { return std::to_string(mail_); }
  // How often Mail's control called `name` was invoked; -1 when there is none.
  int invoked(const std::string& name) {
    for (const auto& id : sim::runtime_ids(mail_)) {
      const auto element = sim::element_now(mail_, id);
      if (element && element->name == name) return element->invoked;
    }
    return -1;
  }
  // Starts a drive on Mail in `mode` and makes Mail its target.
  void drive_mail(const std::string& mode) {
    driver->set_default_mode(mode);  // the user's own choice, so the opening asks nothing
    const json started = tool("start_drive", {{"task", "Tidy the mail."}, {"mode", mode}});
    ASSERT_FALSE(is_error(started)) << text_of(started);
    const json chosen = tool("choose_target", {{"key", mail_key()}, {"description", "Bring Mail forward."}});
    ASSERT_NE(text_of(chosen).find("Target is now Mail."), std::string::npos) << text_of(chosen);
    ASSERT_FALSE(is_error(tool("look")));
  }

  platform::WindowHandle user_ = platform::NO_WINDOW;
  platform::WindowHandle mail_ = platform::NO_WINDOW;
  Heard heard;
  Lines transcript, notices, cues;
  // Called on the playing thread after each cue is recorded; set before the call that plays it.
  std::function<void(std::string_view)> on_cue;
  std::atomic<int> heartbeats{0}, interrupts{0};
  engine::ToolGuard guard;
  std::shared_ptr<Driver> driver;
  std::shared_ptr<Pending> pending;
  std::shared_ptr<const sdk::ToolServer> server;
};

}  // namespace vellora::selfdrive::testing
