// The keyboard-and-mouse channel on the simulated desktop with a manual clock: the front
// test, the quiet wait and the witness, typing and keys judged by focus, repeated presses,
// held modifiers, pointer gestures and their guards, the foreground and numbered controls.
#include "selfdrive/native_channel.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "platform/workers.h"
#include "selfdrive/acting_fixture.h"

namespace vellora::selfdrive {
namespace {

namespace in = platform::input;
namespace sim = vellora::testing::sim;
namespace sim_input = vellora::testing::sim_input;
namespace board = platform::simulated_clipboard;
using vellora::testing::sim_input::Typing;

class Native : public vellora::testing::ActingTest {
 protected:
  static int pointer_batches() {
    int n = 0;
    for (const auto& b : sim_input::batches())
      if (!b.empty() && b[0].type == in::MOUSE) ++n;
    return n;
  }
  static std::vector<std::uint32_t> mouse_flags() {
    std::vector<std::uint32_t> flags;
    for (const in::Record& r : records())
      if (r.type == in::MOUSE) flags.push_back(r.flags);
    return flags;
  }
  static constexpr std::uint32_t MOVE = in::MOUSE_MOVE | in::MOUSE_ABSOLUTE | in::MOUSE_VIRTUALDESK;
};

TEST_F(Native, NothingIsSentUnlessTheTargetOrItsOwnDialogIsInFront) {
  const platform::WindowHandle other = sim::add_window({.title = "Mail"});
  sim::set_foreground(other);
  EXPECT_EQ(refusal([&] { channel.send_key(target(), "tab"); }),
            "Notes is not in front any more, so nothing was sent. Bring it forward first.");
  EXPECT_EQ(refusal([&] { channel.click(target(), 10, 10); }),
            "Notes is not in front any more, so nothing was sent. Bring it forward first.");
  EXPECT_TRUE(sim_input::batches().empty());
  EXPECT_NE(log_text().find("'Mail'"), std::string::npos) << "the log names what is in front";

  const platform::WindowHandle dialog = sim::add_window({.owner = target_window, .title = "Save as"});
  sim::set_foreground(dialog);
  EXPECT_EQ(channel.type_text(target(), "hi").landed, true) << "the target's own dialog takes input";

  EXPECT_EQ(refusal([&] { channel.send_key(Target("notes", "Notes"), "tab"); }), "notes is not a window.");
  sim::close_window(target_window);
  EXPECT_EQ(refusal([&] { channel.send_key(target(), "tab"); }), "The window Notes has closed since it was listed.");
}

TEST_F(Native, TypingAppendsToTheFocusedFieldAndIsJudgedByIt) {
  const ActionResult typed = channel.type_text(target(), "hello");
  EXPECT_EQ(focused_value(), "hello");
  EXPECT_EQ(typed.landed, true);
  EXPECT_EQ(typed.evidence, MOVED);
  EXPECT_EQ(typed.detail, "typed 5 characters, and edit 'Name' now shows 'hello'.");
  EXPECT_EQ(sim_input::batches().size(), 5u) << "one batch a character";

  const ActionResult nothing = channel.type_text(target(), "");
  EXPECT_EQ(nothing.landed, false);
  EXPECT_EQ(nothing.evidence, NOT_SENT);
  EXPECT_EQ(nothing.detail, "There was nothing to type.");
}

TEST_F(Native, LongOrMultiLineTextIsPastedThroughTheBorrowedClipboard) {
  board::set_contents({{8, "a picture of the user's"}});
  struct Case {
    std::string text;
    bool pasted;
  };
  const Case cases[] = {{std::string(30, 'x'), false}, {std::string(31, 'y'), true}, {"a\nb", true}, {"a\rb", true}};
  for (const Case& c : cases) {
    set_tree(standard_controls());
    sim_input::reset();
    const ActionResult result = channel.type_text(target(), c.text);
    EXPECT_EQ(focused_value(), c.text);
    bool saw_paste = false;
    for (const in::Record& r : records()) saw_paste = saw_paste || (r.vk == 'V' && !(r.flags & in::KEY_UP));
    EXPECT_EQ(saw_paste, c.pasted) << c.text;
    EXPECT_EQ(result.detail.rfind("typed " + std::to_string(c.text.size()) + " characters", 0), 0u) << result.detail;
    EXPECT_EQ(board::contents().front(), (std::pair<unsigned, std::string>{8, "a picture of the user's"}))
        << "the user's clipboard is back";
  }
}

TEST_F(Native, AFieldThatDroppedTheTypingIsPastedOverButOnlyWhenItWasEmpty) {
  sim_input::set_typing(Typing::keeps_last);
  const ActionResult repaired = channel.type_text(target(), "tomatoes");
  EXPECT_EQ(focused_value(), "tomatoes");
  EXPECT_EQ(repaired.landed, true);
  EXPECT_EQ(repaired.detail.rfind("pasted 8 characters after the field dropped the typing, and edit 'Name' ", 0), 0u)
      << repaired.detail;
  EXPECT_NE(log_text().find("the field holds 1 of 8 characters"), std::string::npos);

  set_tree({{.control_type = CONTROL_EDIT, .name = "Name", .focused = true, .value = "kept"}});
  sim_input::reset();
  sim_input::set_typing(Typing::keeps_last);
  channel.type_text(target(), "abc");
  EXPECT_EQ(focused_value(), "c") << "a field that held text is not selected and pasted over";
}

TEST_F(Native, TabIsJudgedByWhereFocusWentAndTheStepKeepsTheKeyAsWritten) {
  const ActionResult tab = channel.send_key(target(), "Tab");
  EXPECT_EQ(tab.landed, true);
  EXPECT_EQ(tab.evidence, MOVED);
  EXPECT_EQ(tab.detail, "pressed Tab, and focus moved to button 'OK'.");
  const auto batches = sim_input::batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 2u) << "the key down and up as one batch";
  EXPECT_EQ(batches[0][0].vk, in::VKEY_TAB);
}

TEST_F(Native, AnArrowThatChangesNothingSaysWhyItMayNot) {
  focus_on("Four");
  const ActionResult end = channel.send_key(target(), "down");
  EXPECT_EQ(end.landed, std::nullopt);
  EXPECT_EQ(end.evidence, NO_EVIDENCE);
  EXPECT_EQ(end.detail,
            "pressed down, but focus stayed on list item 'Four', not selected and it did not change. It may already "
            "have been at the end, or this control does not use that key.");
  EXPECT_EQ(end.action, "pressed down. Focus stayed on list item 'Four', not selected");

  set_tree({{.control_type = CONTROL_DOCUMENT, .name = "Page", .focused = true}});
  const ActionResult page = channel.send_key(target(), "j");
  EXPECT_EQ(page.detail,
            "pressed j, but focus stayed on document 'Page' and it did not change. In a web page, an arrow or a letter "
            "that changes nothing was probably taken by the screen reader's reading mode.");
  const ActionResult chord = channel.send_key(target(), "f5");
  EXPECT_EQ(chord.detail, "pressed f5, but focus stayed on document 'Page' and it did not change.");
}

TEST_F(Native, AKeyThatOnlyRedrawsIsSeenOnAStillPictureButNotInAWindowThatChangesByItself) {
  set_tree({{.control_type = CONTROL_PANE, .name = "Picture", .focused = true}});
  sim_input::on_batch([&](const auto&) { sight.picture = "zoomed"; });
  const ActionResult zoom = channel.send_key(target(), "ctrl+plus");
  EXPECT_EQ(zoom.landed, std::nullopt);
  EXPECT_EQ(zoom.evidence, REDREW);
  EXPECT_EQ(zoom.detail,
            "pressed ctrl+plus. Focus stayed on pane 'Picture' and it did not change, but the window redrew straight "
            "after, so the key probably did something there, such as zooming or selecting");

  int frame = 0;
  sight.fingerprint_of = [&] { return std::to_string(frame++); };  // a video playing
  const ActionResult video = channel.send_key(target(), "ctrl+plus");
  EXPECT_EQ(video.evidence, NO_EVIDENCE);
}

TEST_F(Native, WithoutAFocusReadingTheWitnessJudges) {
  set_tree({{.control_type = CONTROL_PANE, .name = "Canvas"}});  // nothing focused
  sim_input::set_gui_thread(target_window, std::nullopt);
  const ActionResult unread = channel.send_key(target(), "f5");
  EXPECT_EQ(unread.detail, "pressed f5, and there was no way to check it.");
  EXPECT_EQ(unread.action, "pressed f5");

  sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, 0, 0});
  const ActionResult still = channel.send_key(target(), "f5");
  EXPECT_EQ(still.detail, "pressed f5, but nothing observable changed.");
  EXPECT_EQ(still.landed, std::nullopt);

  sim_input::on_batch([&](const auto&) { sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, 40, 0}); });
  const ActionResult moved = channel.send_key(target(), "f5");
  EXPECT_EQ(moved.landed, true);
  EXPECT_EQ(moved.detail, "pressed f5, and the window changed.");
}

TEST_F(Native, AStepThatClosesTheWindowLandedWithIt) {
  sim_input::on_batch([&](const auto&) { sim::close_window(target_window); });
  const ActionResult closed = channel.send_key(target(), "alt+f4");
  EXPECT_EQ(closed.landed, true);
  EXPECT_EQ(closed.evidence, MOVED);
  EXPECT_EQ(closed.detail, "pressed alt+f4, and the window closed.");
}

TEST_F(Native, TheQuietWaitEndsOnceTheWitnessStandsStillOrAfterEightSeconds) {
  sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, 0, 0});
  channel.drain(target_window);
  EXPECT_NEAR(pace.elapsed(), 0.15, 0.031) << "never shorter than the quiet time";

  int caret = 0;
  pace.on_sleep = [&] { sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, ++caret, 0}); };
  const double started = pace.elapsed();
  channel.drain(target_window);
  EXPECT_NEAR(pace.elapsed() - started, 8.0, 0.031) << "a caret that never rests";
  EXPECT_NE(log_text().find("still busy after 8 seconds"), std::string::npos);
}

// What the drive's stop raises inside a wait.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped") {}
};

TEST_F(Native, AStopEndsTheQuietWaitAtOnceAndAPauseIsLeftOutOfItsTime) {
  int caret = 0;
  double busy_until = 1e9;  // a caret that never rests until the pause below
  pace.on_sleep = [&] {
    if (pace.elapsed() < busy_until) sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, ++caret, 0});
  };
  channel.wait_checks(
      [&] {
        if (pace.elapsed() >= 0.5) throw Stopped();
      },
      nullptr);
  EXPECT_THROW(channel.send_key(target(), "a"), Stopped);
  EXPECT_LT(pace.elapsed(), 0.6) << "not the eight seconds of a window that never rests";

  // A minute's pause half a second in, with the window still busy for a second after it:
  // the wait carries on for that second, and the minute counts toward none of its limits.
  bool paused = false;
  channel.wait_checks(nullptr, [&] {
    if (paused || pace.elapsed() < 1.0) return;
    paused = true;
    pace.clock.advance(std::chrono::seconds(60));
    busy_until = pace.elapsed() + 1.0;
  });
  const double started = pace.elapsed();
  channel.drain(target_window);
  EXPECT_TRUE(paused);
  EXPECT_GT(pace.elapsed() - started, 60.0 + 1.0) << "the wait went on after the pause";
  EXPECT_LT(pace.elapsed() - started, 60.0 + 2.0);
  EXPECT_EQ(log_text().find("still busy after 8 seconds"), std::string::npos) << log_text();
}

TEST_F(Native, AStopEndsThePasteWaitButTheTextStaysLentUntilThePastesTimeIsOut) {
  const std::vector<std::pair<unsigned, std::string>> mine = {{8, "the user's own"}};
  board::set_contents(mine);
  focus_on("OK");  // a control that holds no text, so the paste never shows
  int holds = 0;
  channel.wait_checks(
      [&] {
        if (pace.elapsed() >= 7.5) throw Stopped();
      },
      [&] { ++holds; });
  const std::string text(40, 'x');
  EXPECT_THROW(channel.type_text(target(), text), Stopped);
  EXPECT_LT(pace.elapsed(), 7.6);
  EXPECT_EQ(holds, 0) << "the paste's wait takes no pause";
  EXPECT_EQ(board::text_to_paste(), text) << "a late paste still reads the drive's text, never the user's";
  EXPECT_EQ(platform::workers::wait_all(std::chrono::seconds(5)), 0u);
  ASSERT_FALSE(board::contents().empty());
  EXPECT_EQ(board::contents().front(), mine.front()) << "the user's clipboard is back once the paste's time is out";
}

TEST_F(Native, RepeatedPressesStopWhereFocusStopsOrReachesTheWordsAndAtFifty) {
  focus_on("One");
  const ActionResult stuck = channel.send_key(target(), "Down", 10);
  EXPECT_EQ(sim_input::batches().size(), 4u) << "three moves, then the press that left focus where it was";
  EXPECT_EQ(stuck.detail.rfind("pressed Down 4 times, and focus moved to list item 'Four'", 0), 0u) << stuck.detail;
  EXPECT_TRUE(stuck.detail.ends_with(" The last press did not move focus, so it stopped there.")) << stuck.detail;
  EXPECT_FALSE(stuck.action);

  sim_input::reset();
  focus_on("One");
  const ActionResult reached = channel.send_key(target(), "Down", 10, "thr");
  EXPECT_EQ(sim_input::batches().size(), 2u);
  EXPECT_EQ(reached.detail.rfind("pressed Down 2 times, and focus moved to list item 'Three'", 0), 0u)
      << reached.detail;
  EXPECT_TRUE(reached.detail.ends_with(".")) << "no note when the words were reached";

  focus_on("One");
  const ActionResult never = channel.send_key(target(), "Down", 2, "Spam");
  EXPECT_TRUE(never.detail.ends_with(" Focus never reached anything called 'Spam'.")) << never.detail;

  focus_on("One");
  const ActionResult once = channel.send_key(target(), "Down", 1, "two");
  EXPECT_EQ(once.detail.rfind("pressed Down 1 time,", 0), 0u) << once.detail;

  sim_input::reset();
  const ActionResult most = channel.send_key(target(), "tab", 200);  // Tab goes round and round
  EXPECT_EQ(sim_input::batches().size(), 50u);
  EXPECT_EQ(most.detail.rfind("pressed tab 50 times", 0), 0u);

  sim_input::reset();
  channel.send_key(target(), "tab", 0);
  EXPECT_EQ(sim_input::batches().size(), 1u) << "no count is one press";
}

TEST_F(Native, RepeatedPressesAskBeforeEachPressWhetherTheDriveGoesOn) {
  int asked = 0;
  channel.between_presses([&] { return ++asked <= 2; });
  const ActionResult stopped = channel.send_key(target(), "tab", 5);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(sim_input::batches().size(), 2u);
  EXPECT_EQ(stopped.detail.rfind("pressed tab 2 times", 0), 0u) << stopped.detail;
  EXPECT_TRUE(stopped.detail.ends_with(" The drive was stopped, so no more presses were made.")) << stopped.detail;
}

TEST_F(Native, WordsToStopOnNeedAFocusThatCanBeRead) {
  set_tree({{.control_type = CONTROL_PANE, .name = "Canvas"}});
  EXPECT_EQ(refusal([&] { channel.send_key(target(), "down", 5, "spam"); }),
            "Nothing was sent: focus cannot be read in this window, so there is no telling when it reaches that "
            "control. Give an exact number of presses instead.");
  EXPECT_TRUE(sim_input::batches().empty());
  EXPECT_EQ(refusal([&] { channel.send_key(target(), "hyper+a"); }), "hyper is not a modifier key.");
  EXPECT_TRUE(sim_input::batches().empty());
}

TEST_F(Native, AHeldModifierIsLetGoOfFirstAndTheStepSaysSo) {
  sim_input::hold(in::VKEY_LSHIFT);
  const ActionResult typed = channel.type_text(target(), "ab");
  const auto batches = sim_input::batches();
  ASSERT_FALSE(batches.empty());
  ASSERT_EQ(batches[0].size(), 1u);
  EXPECT_EQ(batches[0][0].vk, in::VKEY_LSHIFT);
  EXPECT_TRUE(batches[0][0].flags & in::KEY_UP);
  EXPECT_TRUE(typed.detail.ends_with(" Shift was still held down when this was sent, and had to be released first."))
      << typed.detail;
  EXPECT_EQ(typed.landed, true) << "the note changes neither landed nor the evidence";
}

TEST_F(Native, ACharacterTheLayoutCannotPressIsTypedAsItself) {
  sim_input::set_layout_key(u'\u20AC', 0x0645);
  const ActionResult euro = channel.send_key(target(), "\u20AC");
  EXPECT_EQ(focused_value(), "\u20AC");
  EXPECT_EQ(euro.landed, true);
  EXPECT_EQ(records().front().flags & in::KEY_UNICODE, in::KEY_UNICODE);
}

TEST_F(Native, AClickIsRefusedOutsideTheWindowAndWhereSomethingElseCoversThePoint) {
  EXPECT_EQ(refusal([&] { channel.click(target(), 800, 10); }),
            "800, 10 is outside the window, which is 640 by 480. Look again: it may have been resized since you last "
            "saw it.");
  sim::add_window({.class_name = "Shell_TrayWnd", .client = platform::ClientFrame{0, 560, 1280, 40}});
  EXPECT_EQ(refusal([&] { channel.click(target(), 20, 465); }),
            "The taskbar is covering that point, so the click would have landed there. Nothing was sent.");
  sim::add_window({.class_name = "Chrome_WidgetWin_1",
                   .title = "Second window",
                   .client = platform::ClientFrame{100, 100, 100, 100},
                   .process_id = 4242});
  EXPECT_EQ(refusal([&] { channel.click(target(), 10, 10); }),
            "Second window is covering that point, so the click would have landed there. Nothing was sent.")
      << "a captioned window of the same process is not a popup";
  sim::add_window({.class_name = "Odd", .client = platform::ClientFrame{300, 300, 10, 10}});
  EXPECT_EQ(refusal([&] { channel.click(target(), 205, 205); }),
            "An unnamed window of class Odd is covering that point, so the click would have landed there. Nothing was "
            "sent.");
  EXPECT_TRUE(sim_input::batches().empty());
  EXPECT_EQ(refusal([&] { channel.click(target(), 10, 300, "Left"); }), "There is no Left mouse button.");
}

TEST_F(Native, AClickOnTheTargetsOwnDropDownGoesAhead) {
  const platform::WindowHandle list =
      sim::add_window({.client = platform::ClientFrame{100, 100, 100, 100}, .process_id = 4242});
  sim_input::set_style(list, in::STYLE_POPUP);
  channel.click(target(), 10, 10);
  EXPECT_EQ(pointer_batches(), 2);

  // Web content draws its list from a process of its own inside the frame.
  sim::close_window(list);
  sim_input::reset();
  sim::add_window({.parent = target_window, .process_id = 5151});
  const platform::WindowHandle web_list =
      sim::add_window({.client = platform::ClientFrame{100, 100, 100, 100}, .process_id = 5151});
  sim_input::set_style(web_list, in::STYLE_POPUP);
  channel.click(target(), 10, 10);
  EXPECT_EQ(pointer_batches(), 2);
  EXPECT_TRUE(is_popup_of(web_list, target_window));
  sim_input::set_style(web_list, in::STYLE_POPUP | in::STYLE_CAPTION);
  EXPECT_FALSE(is_popup_of(web_list, target_window)) << "a captioned window of the same process is another window";
  EXPECT_FALSE(is_popup_of(platform::NO_WINDOW, target_window));
}

TEST_F(Native, AClickMovesFirstThenClicksOnceOrTwiceInOneBatch) {
  const ActionResult once = channel.click(target(), 40, 200);
  EXPECT_EQ(mouse_flags(), (std::vector<std::uint32_t>{MOVE, MOVE, 0x0002, 0x0004}));
  EXPECT_EQ(sim_input::pointer(), (std::pair<int, int>(140, 300)));
  EXPECT_EQ(once.landed, std::nullopt);
  EXPECT_EQ(once.evidence, NO_EVIDENCE);
  EXPECT_EQ(once.detail,
            "clicked at 40, 200, and nothing on screen changed in the 3 seconds after it. A slow application may still "
            "be drawing, so look before deciding it did nothing");
  EXPECT_FALSE(once.action);

  sim_input::reset();
  const ActionResult twice = channel.click(target(), 40, 200, "right", 5);
  EXPECT_EQ(mouse_flags(), (std::vector<std::uint32_t>{MOVE, MOVE, 0x0008, 0x0010, 0x0008, 0x0010}));
  EXPECT_EQ(twice.detail.rfind("double clicked at 40, 200,", 0), 0u);
}

TEST_F(Native, AClickWhoseHoverRaisesATooltipOverThePointIsRefusedBeforeAnyPress) {
  bool raised = false;
  sim_input::on_batch([&](const auto&) {
    if (raised) return;
    raised = true;
    sim::add_window({.class_name = "tooltips_class32",
                     .title = "Opens the file",
                     .client = platform::ClientFrame{100, 100, 200, 200}});
  });
  EXPECT_EQ(refusal([&] { channel.click(target(), 10, 10); }),
            "Opens the file is covering that point, so the click would have landed there. Nothing was sent.");
  EXPECT_EQ(mouse_flags(), (std::vector<std::uint32_t>{MOVE}));
}

TEST_F(Native, PointerEvidenceTellsWhichKindOfCannotTellItIs) {
  struct Case {
    std::function<void()> arrange;
    std::string ending;
  };
  const Case cases[] = {
      {[&] { sight.spot_picture = "redrawn"; },
       ", and the spot clicked redrew straight after. That shows something there changed, not that it was the "
       "control you meant"},
      {[&] { sight.picture = "menu open"; },
       ", and the screen changed afterwards, but not at the spot clicked. Something may have opened elsewhere, or "
       "the window may have redrawn for its own reasons"},
      {[&] { sight.picture = std::nullopt; },
       ", and the window could not be photographed, so there is no way to tell whether anything changed. Look "
       "before deciding what happened"},
  };
  for (const Case& c : cases) {
    sight.picture = "window";
    sight.spot_picture = "spot";
    sim_input::on_batch([&](const std::vector<in::Record>& batch) {
      if (batch.size() > 1) c.arrange();  // after the click itself, not the first move
    });
    const ActionResult result = channel.click(target(), 40, 200);
    EXPECT_EQ(result.detail, "clicked at 40, 200" + c.ending);
    EXPECT_EQ(result.landed, std::nullopt);
  }
}

TEST_F(Native, ADragPressesTravelsAndReleasesAndIsRefusedWhenTooShort) {
  sim_input::set_drag_threshold(4);
  EXPECT_EQ(refusal([&] { channel.drag(target(), 10, 10, 12, 12); }),
            "10, 10 and 12, 12 are too close together to be a drag: Windows would treat it as a click. Nothing was "
            "sent.");
  EXPECT_EQ(refusal([&] { channel.drag(target(), 10, 10, 900, 12); }).rfind("900, 12 is outside the window", 0), 0u)
      << "both ends are tested before anything is sent";
  EXPECT_TRUE(sim_input::batches().empty());

  sight.picture = "before";
  sim_input::on_batch([&](const std::vector<in::Record>& batch) {
    if (batch[0].flags == 0x0004) sight.picture = "moved";
  });
  const ActionResult dragged = channel.drag(target(), 10, 10, 310, 10);
  const std::vector<std::uint32_t> flags = mouse_flags();
  ASSERT_EQ(flags.size(), 1u + 1u + 25u + 1u);
  EXPECT_EQ(flags[1], 0x0002u);
  EXPECT_EQ(flags.back(), 0x0004u);
  EXPECT_EQ(sim_input::pointer(), (std::pair<int, int>(410, 110)));
  EXPECT_EQ(pointer_batches(), 28) << "each move, the press and the release a batch of its own";
  EXPECT_EQ(dragged.detail,
            "dragged from 10, 10 to 310, 10, and the screen did change afterwards, though that only shows something "
            "repainted");
}

TEST_F(Native, AFailureWhileTheButtonIsDownStillReleasesIt) {
  int moves = 0;
  sim_input::on_batch([&](const std::vector<in::Record>& batch) {
    if (batch[0].flags == MOVE && ++moves == 3) throw std::runtime_error("the machine hiccupped");
  });
  EXPECT_THROW(channel.drag(target(), 10, 10, 310, 10), std::runtime_error);
  const std::vector<std::uint32_t> flags = mouse_flags();
  ASSERT_GE(flags.size(), 2u);
  EXPECT_EQ(flags.back(), 0x0004u) << "the release went out after the failure";
}

TEST_F(Native, AScrollTurnsTheWheelOverThePointClampedToFiftyNotches) {
  struct Case {
    int amount;
    std::uint32_t delta;
    std::string words;
  };
  const Case cases[] = {{3, static_cast<std::uint32_t>(-360), "scrolled down by 3"},
                        {-2, 240u, "scrolled up by 2"},
                        {1000, static_cast<std::uint32_t>(-6000), "scrolled down by 50"},
                        {INT_MIN, 6000u, "scrolled up by 50"}};
  for (const Case& c : cases) {
    sim_input::reset();
    sight.picture = "list at the top";
    sim_input::on_batch([&](const std::vector<in::Record>& batch) {
      if (batch.size() == 2) sight.picture = "list further down";
    });
    const ActionResult result = channel.scroll(target(), 50, 50, c.amount);
    const std::vector<in::Record> all = records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.back().flags, in::MOUSE_WHEEL);
    EXPECT_EQ(all.back().data, c.delta) << c.amount;
    EXPECT_EQ(result.landed, true);
    EXPECT_EQ(result.detail, c.words + ", and the view moved");
  }
  sim_input::reset();
  sim_input::on_batch(nullptr);
  const ActionResult end = channel.scroll(target(), 50, 50, 1);
  EXPECT_EQ(end.landed, false);
  EXPECT_EQ(end.evidence, NO_CHANGE);
  EXPECT_EQ(
      end.detail,
      "scrolled down by 1, and nothing moved. It may already be at the end, or the thing under that point may not "
      "scroll");
  sim_input::reset();
  EXPECT_EQ(refusal([&] { channel.scroll(target(), 50, 50, 0); }),
            "Nothing was sent: scrolling by 0 would not move anything. Give the number of notches, positive to scroll "
            "down and negative to scroll up.");
  EXPECT_TRUE(sim_input::batches().empty());
}

TEST_F(Native, FocusBringsTheTargetForwardOrSaysItWasAlreadyThere) {
  const ActionResult already = channel.focus(target());
  EXPECT_EQ(already.landed, true);
  EXPECT_EQ(already.detail, "It was already at the front.");
  EXPECT_TRUE(sim_input::forced().empty()) << "the foreground is not touched";

  const platform::WindowHandle other = sim::add_window({.title = "Mail"});
  sim::set_foreground(other);
  const ActionResult brought = channel.focus(target());
  EXPECT_EQ(brought.detail, "It is now at the front.");
  EXPECT_EQ(platform::foreground_window(), target_window);

  sim::set_foreground(other);
  sim_input::set_forcing_lands(false);
  const double started = pace.elapsed();
  const ActionResult refused = channel.focus(target());
  EXPECT_EQ(refused.landed, false);
  EXPECT_EQ(refused.evidence, NO_CHANGE);
  EXPECT_EQ(refused.detail, "Windows would not bring it forward. Something modal may be holding the foreground.");
  EXPECT_EQ(sim_input::forced().size(), 1u + 3u);
  EXPECT_NEAR(pace.elapsed() - started, 3 * 1.5, 0.1);
}

TEST_F(Native, ForcingLeavesAHungWindowInFrontUnattached) {
  const platform::WindowHandle hung = sim::add_window({.title = "Not responding"});
  sim::set_foreground(hung);
  sim_input::set_hung(hung, true);
  EXPECT_TRUE(bring_forward(target_window, pace));
  EXPECT_NE(log_text().find("front hung so input not attached"), std::string::npos) << log_text();
}

TEST_F(Native, ActivatingANumberedControlTrustsItsOwnAnswerElseFocus) {
  EXPECT_EQ(refusal([&] { channel.activate(target(), 3); }),
            "Nothing was done: the last look at this window had no number 3. Look first, and use a number it gives "
            "you.");
  channel.describe(target());  // the look that hands the numbers out
  ASSERT_EQ(channel.numbered(target(), 2), (std::pair<int, std::string>{CONTROL_BUTTON, "OK"}));

  sight.acting = [](int index, const std::optional<std::string>&) {
    return ActOutcome{"pressed number " + std::to_string(index) + ", now on", true};
  };
  const double started = pace.elapsed();
  const ActionResult toggled = channel.activate(target(), 2);
  EXPECT_EQ(toggled.landed, true);
  EXPECT_EQ(toggled.evidence, MOVED);
  EXPECT_EQ(toggled.detail, "pressed number 2, now on");
  EXPECT_EQ(pace.elapsed(), started) << "no quiet wait when the control answered";

  sight.acting = [](int, const std::optional<std::string>&) -> ActOutcome {
    throw platform::UiaError("There is no element 2 on screen now. Look again.");
  };
  EXPECT_EQ(refusal([&] { channel.activate(target(), 2); }), "There is no element 2 on screen now. Look again.");

  // The button takes focus for a moment, then the menu it opened does.
  set_tree({{.control_type = CONTROL_EDIT, .name = "Name", .focused = true, .value = ""},
            {.control_type = CONTROL_BUTTON, .name = "OK"},
            {.control_type = CONTROL_MENU_ITEM, .name = "Open"}});
  channel.describe(target());
  ASSERT_EQ(channel.numbered(target(), 2), (std::pair<int, std::string>{CONTROL_BUTTON, "OK"}));
  int polls = 0;
  sight.acting = [&](int, const std::optional<std::string>&) {
    focus_on("OK");
    pace.on_sleep = [&] {
      if (++polls == 10) focus_on("Open");
    };
    return ActOutcome{"invoked 'OK'", std::nullopt};
  };
  const ActionResult menu = channel.activate(target(), 2);
  EXPECT_EQ(menu.landed, true);
  EXPECT_EQ(menu.detail, "invoked 'OK', and focus moved to menu item 'Open'.");

  pace.on_sleep = nullptr;
  focus_on("Name");
  sight.acting = [&](int, const std::optional<std::string>&) {
    focus_on("OK");
    return ActOutcome{"invoked 'OK'", std::nullopt};
  };
  const ActionResult itself = channel.activate(target(), 2);
  EXPECT_TRUE(itself.detail.ends_with(" Focus is now on button 'OK' itself.")) << itself.detail;
}

TEST_F(Native, SettingAFieldIsTrustedWhenReadBackElseTheWitnessJudges) {
  channel.describe(target());
  ASSERT_EQ(channel.numbered(target(), 1), (std::pair<int, std::string>{CONTROL_EDIT, "Name"}));
  sight.acting = [](int, const std::optional<std::string>& text) {
    return ActOutcome{"put the text into 'Password'", text == "seen" ? std::optional<bool>(true) : std::nullopt};
  };
  EXPECT_EQ(channel.set_field(target(), 1, "seen").landed, true);
  sim_input::set_gui_thread(target_window, in::GuiThread{7, 7, 0, 0});
  const ActionResult unseen = channel.set_field(target(), 1, "hidden");
  EXPECT_EQ(unseen.landed, std::nullopt) << "a value that was set never answers false";
  EXPECT_EQ(unseen.detail, "put the text into 'Password', but nothing observable changed.");
}

TEST_F(Native, AKeyThatOpensADialogSaysSoAndClosingItTellsTheStatusThatChanged) {
  set_tree({{.control_type = CONTROL_EDIT, .name = "Name", .focused = true, .value = ""},
            {.control_type = CONTROL_TEXT, .name = "Status", .live_setting = 1, .text = "Ready"},
            {.control_type = CONTROL_PANE,
             .name = "Save",
             .dialog = true,
             .children = {{.control_type = CONTROL_BUTTON, .name = "Yes"}}}});
  const ActionResult opened = channel.send_key(target(), "tab");
  EXPECT_EQ(opened.detail, "pressed tab, and dialog 'Save' opened, with focus on button 'Yes'.");
  EXPECT_EQ(channel.title_of(target()), "Notes");
}

}  // namespace
}  // namespace vellora::selfdrive
