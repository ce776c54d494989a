// The acting patterns' proved state, on the simulated element tree.
#include "platform/uia_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/posix/simulated_desktop.h"

namespace vellora::platform {
namespace {

namespace sim = simulated;

class SimulatedTree : public ::testing::Test {
 protected:
  void SetUp() override { sim::clear_desktop(); }
  void TearDown() override { sim::clear_desktop(); }

  // A window holding one element; answers that element as the thread's client sees it.
  UiaElementPtr only(const sim::Element& element) {
    window_ = sim::add_window({});
    sim::set_elements(window_, {.control_type = 50032, .children = {element}});
    auto all = automation().element_from_handle(window_)->find_all(UiaCondition::everything);
    EXPECT_EQ(all->length(), 1);
    return all->element(0);
  }
  WindowHandle window_ = NO_WINDOW;
};

using Clock = std::chrono::steady_clock;

TEST_F(SimulatedTree, ActingPatternsAnswerTheSettledState) {
  struct Case {
    const char* what;
    sim::Element element;
    Acted (UiaElement::*act)();
    Acted expected;
    bool waits_full_time;
  } cases[] = {
      {"a list item selected at once",
       {.control_type = 50007, .selected = 0},
       &UiaElement::select,
       {true, 0, 1, PATTERN_SELECTION_ITEM},
       false},
      {"a list item already selected answers without waiting",
       {.control_type = 50007, .selected = 1},
       &UiaElement::select,
       {true, 1, 1, PATTERN_SELECTION_ITEM},
       false},
      {"a toggle whose state never moves",
       {.control_type = 50002, .toggle_state = 0, .stuck = true},
       &UiaElement::toggle,
       {true, 0, 0, PATTERN_TOGGLE},
       true},
      {"a toggle unreadable for a while, then on",
       {.control_type = 50002, .toggle_state = 0, .unreadable_after_act = 5},
       &UiaElement::toggle,
       {true, 0, 1, PATTERN_TOGGLE},
       false},
      {"an expand on a leaf node",
       {.control_type = 50024, .expand_state = 3},
       &UiaElement::expand,
       {true, 3, 3, PATTERN_EXPAND_COLLAPSE},
       true},
      {"an element without the pattern",
       {.control_type = 50000},
       &UiaElement::toggle,
       {false, std::nullopt, std::nullopt, PATTERN_TOGGLE},
       false},
  };
  for (auto& c : cases) {
    UiaElementPtr e = only(c.element);
    const auto start = Clock::now();
    const Acted acted = ((*e).*c.act)();
    const auto took = Clock::now() - start;
    EXPECT_EQ(acted, c.expected) << c.what;
    EXPECT_EQ(acted.changed(), c.expected.now != c.expected.was) << c.what;
    if (c.waits_full_time) {
      EXPECT_GE(took, std::chrono::milliseconds(2990)) << c.what;
    } else {
      EXPECT_LT(took, std::chrono::milliseconds(2900)) << c.what << ": it should not wait out the settle time";
    }
  }
}

TEST_F(SimulatedTree, MissingPatternsAreAnswersNotErrors) {
  UiaElementPtr plain = only({.control_type = 50000, .name = "Play"});
  EXPECT_FALSE(plain->invoke());
  EXPECT_FALSE(plain->do_default_action());
  EXPECT_FALSE(plain->show_context_menu());
  EXPECT_FALSE(plain->set_value("x"));
  EXPECT_EQ(plain->value(), std::nullopt);
  EXPECT_EQ(plain->range_value(), std::nullopt);
  EXPECT_EQ(plain->text(100), std::nullopt);
  EXPECT_EQ(plain->caret(100), std::nullopt);
  EXPECT_EQ(plain->caret_line(100), std::nullopt);
  EXPECT_EQ(plain->headers(), std::nullopt);
  EXPECT_EQ(plain->state_of(PATTERN_TOGGLE), std::nullopt);

  UiaElementPtr button = only({.control_type = 50000, .name = "Play", .invokable = true});
  const RuntimeId id = *button->runtime_id();
  EXPECT_TRUE(button->invoke());
  EXPECT_EQ(sim::element_now(window_, id)->invoked, 1);
}

TEST_F(SimulatedTree, AWindowWithoutATreeOrAnUnreadableOneRaises) {
  const WindowHandle bare = sim::add_window({});
  EXPECT_THROW(automation().element_from_handle(bare), UiaError);
  const WindowHandle broken = sim::add_window({});
  sim::set_elements(broken, {.control_type = 50032, .unreadable = true});
  EXPECT_THROW(automation().element_from_handle(broken)->find_all(UiaCondition::everything), UiaError);
  EXPECT_THROW(automation().focused_element(), UiaError) << "nothing has focus";
}

}  // namespace
}  // namespace vellora::platform
