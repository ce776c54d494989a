// Acting on a numbered control, reading one in full, and placing the numbered controls,
// on the simulated desktop: the finding-again by number and signature, the patterns'
// verdicts, text read back, and the hit test that leaves covered controls unoutlined.
#include "selfdrive/acting.h"

#include <gtest/gtest.h>

#include <chrono>

#include "selfdrive/boxes.h"
#include "selfdrive/simulated_fixture.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::ScreenRect;
using platform::WindowHandle;

constexpr platform::ClientFrame FRAME = vellora::testing::TEST_FRAME;
using vellora::testing::button;
using vellora::testing::row;

class Acting : public vellora::testing::SimulatedDesktopTest {
 protected:
  WindowHandle window(std::vector<sim::Element> children) {
    w_ = sim::add_window({.title = "Player", .client = FRAME});
    set_tree(std::move(children));
    return w_;
  }
  void set_tree(std::vector<sim::Element> children) {
    sim::set_elements(w_, {.control_type = CONTROL_WINDOW, .name = "Player", .children = std::move(children)});
  }
  // The element now at the tree position (depth first, the window's own element 0).
  sim::Element at(std::size_t position) { return *sim::element_now(w_, sim::runtime_ids(w_).at(position)); }
  WindowHandle w_ = 0;
};

TEST_F(Acting, SameControlKeepsStateSuffixesOnly) {
  struct Case {
    const char* what;
    Signature expected;
    int control;
    const char* name;
    bool same;
  } cases[] = {
      {"the same name", {CONTROL_BUTTON, "Save"}, CONTROL_BUTTON, "Save", true},
      {"a state added after a comma", {CONTROL_BUTTON, "Save"}, CONTROL_BUTTON, "Save, unavailable", true},
      {"a state dropped", {CONTROL_BUTTON, "Save (disabled)"}, CONTROL_BUTTON, "Save", true},
      {"Play became Pause", {CONTROL_BUTTON, "Play"}, CONTROL_BUTTON, "Pause", false},
      {"a longer word is another name", {CONTROL_BUTTON, "Save"}, CONTROL_BUTTON, "Saved", false},
      {"another type", {CONTROL_BUTTON, "Save"}, CONTROL_CHECKBOX, "Save", false},
      {"an empty expected name never matches a name", {CONTROL_BUTTON, ""}, CONTROL_BUTTON, "Save", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_control(c.expected, c.control, c.name), c.same) << c.what;
}

TEST_F(Acting, FindsTheControlAgainByNumberAndSignature) {
  struct Case {
    const char* what;
    std::vector<sim::Element> now;
    std::optional<std::string> acted;  // the name of the button invoked, or nothing
    std::string refusal;               // part of the sentence when refused
  } cases[] = {
      {"still at its number", {button("Back", 0), button("Play", 1)}, "Play", ""},
      {"a control inserted above: followed to number 3",
       {button("Back", 0), button("Shuffle", 1), button("Play", 2)},
       "Play",
       ""},
      {"two matches elsewhere and a third control at the number",
       {button("Play", 0), button("Stop", 1), button("Play", 2)},
       std::nullopt,
       "Number 2 was the button 'Play' when you last looked, is now the button 'Stop', and there are several of "
       "those now"},
      {"gone, the window shorter",
       {button("Back", 0)},
       std::nullopt,
       "Number 2 was the button 'Play' when you last looked, there is no such number now, and it is not in the window "
       "any more"},
      {"renamed Pause: another control",
       {button("Back", 0), button("Pause", 1)},
       std::nullopt,
       "is now the button 'Pause'"},
  };
  for (auto& c : cases) {
    window(c.now);
    if (c.acted) {
      const ActOutcome out = act_on(w_, 2, std::nullopt, Signature{CONTROL_BUTTON, "Play"});
      EXPECT_EQ(out, (ActOutcome{"activated Play", std::nullopt})) << c.what;
      int invoked = 0;
      for (const auto& id : sim::runtime_ids(w_)) {
        const auto e = sim::element_now(w_, id);
        if (e->name == *c.acted) invoked += e->invoked;
      }
      EXPECT_EQ(invoked, 1) << c.what;
    } else {
      try {
        act_on(w_, 2, std::nullopt, Signature{CONTROL_BUTTON, "Play"});
        ADD_FAILURE() << c.what << ": not refused";
      } catch (const Renumbered& e) {
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.what << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("Nothing was done. ", 0), 0u) << e.what();
      }
    }
  }
}

TEST_F(Acting, NoSuchNumberWithoutASignatureOrInAnEmptyWindow) {
  window({button("Back", 0)});
  EXPECT_THROW(
      {
        try {
          act_on(w_, 5);
        } catch (const UiaError& e) {
          EXPECT_STREQ(e.what(), "There is no element 5 on screen now. Look again.");
          throw;
        }
      },
      UiaError);
  window({});
  EXPECT_THROW(act_on(w_, 1, std::nullopt, Signature{CONTROL_BUTTON, "Back"}), UiaError);
  EXPECT_THROW(act_on(sim::add_window({}), 1), UiaError) << "a window without a tree cannot be read";
}

TEST_F(Acting, ThePatternsVerdicts) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    sim::Element control;
    ActOutcome outcome;
    bool waits;  // spends the 3-second settle and a second look
  } cases[] = {
      {"a list item selected",
       {.control_type = CONTROL_LIST_ITEM, .name = "Jazz", .rect = row(0), .selected = 0},
       {"chose Jazz, which now reads as selected", true},
       false},
      {"a list item already selected: no wait",
       {.control_type = CONTROL_LIST_ITEM, .name = "Jazz", .rect = row(0), .selected = 1},
       {"Jazz was already selected", true},
       false},
      {"a checkbox toggled",
       {.control_type = CONTROL_CHECKBOX, .name = "Shuffle", .rect = row(0), .toggle_state = 0},
       {"pressed Shuffle, which now reads as on", true},
       false},
      {"a plain menu item is invoked",
       {.control_type = CONTROL_MENU_ITEM, .name = "Open", .rect = row(0), .invokable = true},
       {"activated Open", std::nullopt},
       false},
      {"a collapsed combo box without Invoke is expanded",
       {.control_type = CONTROL_COMBO_BOX, .name = "Genre", .rect = row(0), .expand_state = 0},
       {"opened Genre, which now reads as open", true},
       false},
      {"an unnamed edit with no pattern gets focus",
       {.control_type = CONTROL_EDIT, .rect = row(0)},
       {"could not press the field directly, so moved focus to it. Keys may still not reach it: only a real Tab makes "
        "a screen reader pass them through",
        std::nullopt},
       false},
      {"a toggle that really did not move",
       {.control_type = CONTROL_CHECKBOX, .name = "Loop", .rect = row(0), .toggle_state = 0, .stuck = true},
       {"pressed Loop, but it still reads as off 3 seconds later, so the command did not reach it. Doing it again is "
        "the right answer here",
        false},
       true},
      {"a web list item that never reports selection",
       {.control_type = CONTROL_LIST_ITEM, .name = "Rock", .rect = row(0), .selected = 0, .stuck = true},
       {"chose Rock, but it does not report being selected, which many web lists and tables never do", std::nullopt},
       true},
  };
  for (const auto& c : cases) {
    window({c.control});
    const auto start = steady_clock::now();
    EXPECT_EQ(act_on(w_, 1), c.outcome) << c.what;
    EXPECT_EQ(steady_clock::now() - start >= milliseconds(2900), c.waits) << c.what;
    if (c.control.control_type == CONTROL_EDIT) {
      EXPECT_TRUE(at(1).focused) << c.what;
    }
  }
}

TEST_F(Acting, ATogglePutInPlaceOfTheOldElementIsProvedByASecondLook) {
  window({{.control_type = CONTROL_CHECKBOX, .name = "Mute", .rect = row(0), .toggle_state = 0, .stuck = true}});
  // The application replaces the control: the held element keeps answering its old state,
  // while a fresh walk finds the new one on.
  std::thread swap([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    set_tree({{.control_type = CONTROL_CHECKBOX, .name = "Mute", .rect = row(0), .toggle_state = 1}});
  });
  const ActOutcome out = act_on(w_, 1);
  swap.join();
  EXPECT_EQ(out, (ActOutcome{"pressed Mute, which now reads as on", true}));
}

TEST_F(Acting, AClassicPushButtonIsClickedByMessage) {
  const WindowHandle w = window({});
  const WindowHandle ok = sim::add_window({.parent = w, .class_name = "Button", .title = "OK"});
  set_tree({{.control_type = CONTROL_BUTTON, .name = "OK", .native_handle = ok, .rect = row(0), .invokable = true}});
  EXPECT_EQ(act_on(w, 1), (ActOutcome{"activated OK", std::nullopt}));
  EXPECT_EQ(sim::button_clicks(ok), 1);
  EXPECT_EQ(at(1).invoked, 0) << "clicked, not invoked";
}

TEST_F(Acting, TextIsReadBack) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    sim::Element field;
    std::string text;
    ActOutcome outcome;
  } cases[] = {
      {"a field that takes it",
       {.control_type = CONTROL_EDIT, .name = "Search", .rect = row(0), .value = ""},
       "jazz",
       {"put the text into Search, which now reads it", true}},
      {"line ends read back as line feeds",
       {.control_type = CONTROL_EDIT, .name = "Notes", .rect = row(0), .value = ""},
       "one\r\ntwo\rthree",
       {"put the text into Notes, which now reads it", true}},
  };
  for (const auto& c : cases) {
    window({c.field});
    EXPECT_EQ(act_on(w_, 1, c.text), c.outcome) << c.what;
  }
  window({{.control_type = CONTROL_EDIT, .name = "Body", .rect = row(0)}});
  EXPECT_THROW(
      {
        try {
          act_on(w_, 1, std::string("hello"));
        } catch (const UiaError& e) {
          EXPECT_STREQ(e.what(), "Body will not take text directly. Focus it and type instead.");
          throw;
        }
      },
      UiaError);
}

TEST_F(Acting, AFieldThatShowsSomethingElseOrNothingTakesTheWholeWait) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    sim::Element field;
    ActOutcome outcome;
  } cases[] = {
      {"a field that trims a trailing space",
       {.control_type = CONTROL_EDIT, .name = "Code", .rect = row(0), .value = "", .shows = "1234"},
       {"put the text into Code, but it now reads '1234'", std::nullopt}},
      {"a password box, which reads empty whatever it holds",
       {.control_type = CONTROL_EDIT, .name = "Password", .rect = row(0), .value = "", .shows = ""},
       {"put the text into Password", std::nullopt}},
  };
  for (const auto& c : cases) {
    window({c.field});
    const auto start = steady_clock::now();
    EXPECT_EQ(act_on(w_, 1, std::string("1234 ")), c.outcome) << c.what;
    EXPECT_GE(steady_clock::now() - start, milliseconds(2900)) << c.what;
  }
}

TEST_F(Acting, ReadingOneControlInFull) {
  struct Case {
    const char* what;
    sim::Element control;
    std::string reading;
  } cases[] = {
      {"a value and other words",
       {.control_type = CONTROL_EDIT, .name = "Notes", .rect = row(0), .value = "short", .text = "short and more"},
       "the edit 'Notes'\nValue: short\nText: short and more"},
      {"the words equal the value",
       {.control_type = CONTROL_EDIT, .name = "N", .rect = row(0), .value = "x", .text = "x"},
       "the edit 'N'\nValue: x"},
      {"a password field",
       {.control_type = CONTROL_EDIT, .name = "Password", .password = true, .rect = row(0), .value = "secret"},
       "the edit 'Password'\nIt is a password field, so what is in it is not read."},
      {"nothing beyond its name", button("Play", 0), "the button 'Play'\nIt holds no text beyond its name."},
      {"unnamed",
       {.control_type = CONTROL_BUTTON, .rect = row(0)},
       "an unnamed button\nIt holds no text beyond its name."},
  };
  for (const auto& c : cases) {
    window({c.control});
    EXPECT_EQ(read_control(w_, 1, std::nullopt), c.reading) << c.what;
  }
}

class Placing : public Acting {
 protected:
  // A player window with a toolbar of two buttons, and on top of it a settings dialog
  // window (another top-level window) over the first button.
  void SetUp() override {
    Acting::SetUp();
    window({{.control_type = CONTROL_TOOLBAR,
             .name = "Tools",
             .rect = ScreenRect{100, 200, 500, 260},
             .children = {{.control_type = CONTROL_BUTTON, .name = "Open", .rect = ScreenRect{110, 210, 150, 240}},
                          {.control_type = CONTROL_BUTTON,
                           .name = "Save",
                           .rect = ScreenRect{400, 210, 440, 240},
                           .children = {{.control_type = CONTROL_IMAGE, .rect = ScreenRect{410, 215, 430, 235}}}},
                          {.control_type = CONTROL_BUTTON, .name = "Far", .rect = ScreenRect{900, 210, 940, 240}}}}});
    dialog_ = sim::add_window({.owner = w_, .title = "Settings", .client = platform::ClientFrame{100, 200, 100, 100}});
    sim::set_elements(
        dialog_,
        {.control_type = CONTROL_WINDOW,
         .name = "Settings",
         .rect = ScreenRect{100, 200, 200, 300},
         .children = {{.control_type = CONTROL_BUTTON, .name = "Close", .rect = ScreenRect{120, 260, 180, 290}}}});
  }
  WindowHandle dialog_ = 0;
};

TEST_F(Placing, CoveredControlsAreHiddenOnlyWhenHitTested) {
  const std::vector<Placed> behind = boxes(w_);
  ASSERT_EQ(behind.size(), 3u);
  EXPECT_EQ(behind[0], (Placed{1, {CONTROL_BUTTON, "Open"}, Box{10, 10, 50, 40}, false}));
  EXPECT_EQ(behind[2], (Placed{3, {CONTROL_BUTTON, "Far"}, std::nullopt, false})) << "outside the client area";

  const std::vector<Placed> tested = boxes(w_, READ_LIMIT, true);
  EXPECT_EQ(tested[0], (Placed{1, {CONTROL_BUTTON, "Open"}, std::nullopt, true})) << "under the settings dialog";
  EXPECT_EQ(tested[1], (Placed{2, {CONTROL_BUTTON, "Save"}, Box{300, 10, 340, 40}, false}))
      << "its own icon at its centre";
  EXPECT_FALSE(tested[2].hidden) << "no box, so no hit test";

  sim::close_window(dialog_);
  EXPECT_EQ(boxes(w_, READ_LIMIT, true)[0].box, (Box{10, 10, 50, 40})) << "uncovered again";
  EXPECT_EQ(boxes(w_, 2).size(), 2u) << "the limit";
}

TEST_F(Placing, BoxOfIsWhereTheControlIsNow) {
  EXPECT_EQ(box_of(w_, 1, Signature{CONTROL_BUTTON, "Open"}), (Box{10, 10, 50, 40}));
  const auto open = sim::runtime_ids(w_)[2];
  sim::change_element(w_, open, [](sim::Element& e) { e.rect = ScreenRect{110, 250, 150, 280}; });
  EXPECT_EQ(box_of(w_, 1, Signature{CONTROL_BUTTON, "Open"}), (Box{10, 50, 50, 80})) << "after a scroll";
  sim::change_element(w_, open, [](sim::Element& e) { e.rect = ScreenRect{110, 900, 150, 930}; });
  EXPECT_EQ(box_of(w_, 1, Signature{CONTROL_BUTTON, "Open"}), std::nullopt) << "scrolled away";
  EXPECT_THROW(box_of(w_, 1, Signature{CONTROL_BUTTON, "Close"}), Renumbered);
}

}  // namespace
}  // namespace vellora::selfdrive
