// The acting side's test bench on the simulated desktop: a pace whose waits move a manual
// clock at once, a sight whose pictures the test draws, the simulated input sink and
// clipboard emptied for each test, and one target window to act on.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/posix/simulated_clipboard.h"
#include "platform/posix/simulated_input.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"
#include "store/paths.h"

namespace vellora::testing {

namespace sim = platform::simulated;
namespace sim_input = platform::simulated_input;

// Waits that take no time: each moves the manual clock and then calls `on_sleep`.
class FakePace final : public selfdrive::Pace {
 public:
  std::chrono::steady_clock::time_point now() override { return clock.now(); }
  void sleep(selfdrive::Seconds wait) override {
    clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(wait));
    if (on_sleep) on_sleep();
  }
  double elapsed() { return since(start_); }

  platform::ManualClock clock;
  std::function<void()> on_sleep;

 private:
  std::chrono::steady_clock::time_point start_ = clock.now();
};

// Pictures are words the test sets; a spot is the spot word, wherever it is read.
class FakeSight final : public selfdrive::DesktopSight {
 public:
  selfdrive::ActOutcome act_on(platform::WindowHandle, int index, const std::optional<std::string>& text,
                               const selfdrive::Signature&) override {
    ++acts;
    return acting(index, text);
  }
  std::optional<selfdrive::Picture> fingerprint(platform::WindowHandle) override {
    return drawn(fingerprint_of ? fingerprint_of() : picture);
  }
  std::optional<selfdrive::Picture> spot(platform::WindowHandle, int, int) override { return drawn(spot_picture); }
  std::optional<bool> moved(const std::optional<selfdrive::Picture>& a,
                            const std::optional<selfdrive::Picture>& b) override {
    if (!a || !b) return std::nullopt;
    return a->bits != b->bits;
  }

  std::function<selfdrive::ActOutcome(int, const std::optional<std::string>&)> acting;
  std::optional<std::string> picture = "window";
  std::optional<std::string> spot_picture = "spot";
  std::function<std::optional<std::string>()> fingerprint_of;
  int acts = 0;

 private:
  static std::optional<selfdrive::Picture> drawn(const std::optional<std::string>& words) {
    if (!words) return std::nullopt;
    selfdrive::Picture picture;
    picture.bits = *words;
    picture.width = 1;
    return picture;
  }
};

// The target: a window "Notes" at 100,100 with a 640 by 480 client area, in front, holding
// an edit "Name" (focused), a button "OK" and a list of four items, of process 4242.
class ActingTest : public SimulatedDesktopTest {
 protected:
  void SetUp() override {
    SimulatedDesktopTest::SetUp();
    sim_input::reset();
    platform::simulated_clipboard::reset();
    target_window = sim::add_window({.class_name = "NotesFrame",
                                     .title = "Notes",
                                     .client = platform::ClientFrame{100, 100, 640, 480},
                                     .process_id = 4242});
    set_tree(standard_controls());
    sim::set_foreground(target_window);
  }
  void TearDown() override {
    sim_input::reset();
    platform::simulated_clipboard::reset();
    SimulatedDesktopTest::TearDown();
  }

  static std::vector<sim::Element> standard_controls() {
    using namespace selfdrive;
    return {
        {.control_type = CONTROL_EDIT, .name = "Name", .focused = true, .value = ""},
        {.control_type = CONTROL_BUTTON, .name = "OK", .invokable = true},
        {.control_type = CONTROL_LIST,
         .name = "Fruit",
         .children = {{.control_type = CONTROL_LIST_ITEM, .name = "One", .selected = 0},
                      {.control_type = CONTROL_LIST_ITEM, .name = "Two", .selected = 0},
                      {.control_type = CONTROL_LIST_ITEM, .name = "Three", .selected = 0},
                      {.control_type = CONTROL_LIST_ITEM, .name = "Four", .selected = 0}}},
    };
  }
  void set_tree(std::vector<sim::Element> children) {
    sim::set_elements(target_window,
                      {.control_type = selfdrive::CONTROL_WINDOW, .name = "Notes", .children = std::move(children)});
  }
  // Moves focus onto the element of the target named `name`.
  void focus_on(const std::string& name) {
    auto all = platform::automation().element_from_handle(target_window)->find_all(platform::UiaCondition::everything);
    for (int i = 0; i < all->length(); ++i) {
      auto e = all->element(i);
      if (e->name() == name) return e->set_focus();
    }
    FAIL() << "no element " << name;
  }
  // The focused element's value now.
  std::optional<std::string> focused_value() { return platform::automation().focused_element()->value(); }

  selfdrive::Target target() { return selfdrive::Target(target_window, "Notes", "Notes app"); }

  // The sentence of the ChannelError the work raises, or "(no refusal)".
  static std::string refusal(const std::function<void()>& work) {
    try {
      work();
    } catch (const selfdrive::ChannelError& e) {
      return e.what();
    }
    return "(no refusal)";
  }

  // The records of every batch, flattened.
  static std::vector<platform::input::Record> records() {
    std::vector<platform::input::Record> all;
    for (const auto& batch : sim_input::batches()) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }
  static std::string log_text() { return slurp(platform::to_path(logs_dir()) / "selfdrive.log"); }

  platform::WindowHandle target_window = platform::NO_WINDOW;
  FakePace pace;
  FakeSight sight;
  selfdrive::NativeChannel channel{sight, pace};
};

}  // namespace vellora::testing
