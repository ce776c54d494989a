#include "selfdrive/acting.h"

#include <chrono>
#include <thread>
#include <vector>

#include "selfdrive/readings.h"
#include "selfdrive/uia_words.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

using platform::UiaElement;

constexpr auto READ_BACK_TIME = std::chrono::milliseconds(3000);
constexpr auto READ_BACK_POLL = std::chrono::milliseconds(50);
constexpr int SHOWN_LIMIT = 80;

// How the acting patterns are spoken of.
struct PatternWords {
  int pattern_id;
  const char* verb;
  std::vector<const char*> states;
  std::optional<int> goal;
  bool must_move;
};

const PatternWords SELECT{platform::PATTERN_SELECTION_ITEM, "chose", {"not selected", "selected"}, 1, false};
const PatternWords TOGGLE{platform::PATTERN_TOGGLE, "pressed", {"off", "on", "partly set"}, std::nullopt, true};
const PatternWords EXPAND{platform::PATTERN_EXPAND_COLLAPSE, "opened", {"closed", "open"}, 1, true};

std::string state_word(const PatternWords& p, int state) {
  if (state >= 0 && state < static_cast<int>(p.states.size())) return p.states[static_cast<std::size_t>(state)];
  return std::to_string(state);
}

// An action applied while its control's state stayed the same.
struct Unproved {
  std::string name;
  int was = 0;
  const PatternWords* pattern = nullptr;
};

// The outcome of an operation: settled here, or unproved and left to a second look.
struct Operated {
  std::optional<ActOutcome> outcome;
  std::optional<Unproved> unproved;
};

Operated judge(const PatternWords& p, const platform::Acted& acted, const std::string& name) {
  const std::string verb = p.verb;
  if (!acted.was) return {ActOutcome{verb + " " + name, std::nullopt}, std::nullopt};
  if (acted.changed()) {
    return {ActOutcome{verb + " " + name + ", which now reads as " + state_word(p, *acted.now), true}, std::nullopt};
  }
  if (p.goal && acted.now == p.goal) {
    return {ActOutcome{name + " was already " + state_word(p, *acted.now), true}, std::nullopt};
  }
  return {std::nullopt, Unproved{name, *acted.was, &p}};
}

// Line ends made alike: CR LF and a lone CR each count as LF.
std::string same_line_ends(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string cut(const std::string& text, std::size_t limit) {
  const std::u32string units = chat::to_utf32(text);
  if (units.size() <= limit) return text;
  return chat::from_utf32(units.substr(0, limit)) + "...";
}

ActOutcome read_back(UiaElement& e, const std::string& text, const std::string& name) {
  const std::string wanted = same_line_ends(text);
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> shown;
  for (;;) {
    shown = e.value();
    if (shown && !shown->empty() && same_line_ends(*shown) == wanted) {
      return {"put the text into " + name + ", which now reads it", true};
    }
    if (std::chrono::steady_clock::now() - start >= READ_BACK_TIME) break;
    std::this_thread::sleep_for(READ_BACK_POLL);
  }
  if (!shown || shown->empty()) return {"put the text into " + name, std::nullopt};
  return {"put the text into " + name + ", but it now reads '" + cut(*shown, SHOWN_LIMIT) + "'", std::nullopt};
}

// A classic Win32 push button, clicked by message; false when the element is not one.
bool click_win32_button(UiaElement& e) {
  const platform::WindowHandle own = e.native_handle();
  if (own == platform::NO_WINDOW) return false;
  if (fold_case(platform::window_class_name(own).substr(0, 31)) != "button") return false;
  return platform::send_button_click(own);
}

Operated operate(UiaElement& e, const std::optional<std::string>& text) {
  std::string name = e.name();
  if (name.empty()) name = "the field";
  if (text) {
    if (!e.set_value(*text)) throw UiaError(name + " will not take text directly. Focus it and type instead.");
    return {read_back(e, *text, name), std::nullopt};
  }
  if (platform::Acted acted = e.select(); acted.applied) return judge(SELECT, acted, name);
  if (platform::Acted acted = e.toggle(); acted.applied) return judge(TOGGLE, acted, name);
  if (click_win32_button(e) || e.invoke()) return {ActOutcome{"activated " + name, std::nullopt}, std::nullopt};
  if (platform::Acted acted = e.expand(); acted.applied) return judge(EXPAND, acted, name);
  e.set_focus();
  return {ActOutcome{"could not press " + name +
                         " directly, so moved focus to it. Keys may still not reach it: only a real Tab makes a "
                         "screen reader pass them through",
                     std::nullopt},
          std::nullopt};
}

// The second look at an unproved action, from a fresh walk.
ActOutcome second_look(platform::WindowHandle window, int index, const std::optional<Signature>& expect,
                       const Unproved& u) {
  const PatternWords& p = *u.pattern;
  const std::string verb = p.verb;
  std::optional<int> now;
  try {
    with_element(window, index, expect, [&](UiaElement& e) { now = e.state_of(p.pattern_id); });
  } catch (const UiaError&) {
    now.reset();
  }
  if (!now) return {verb + " " + u.name + ", and its state could not be read afterwards", std::nullopt};
  if (*now != u.was) return {verb + " " + u.name + ", which now reads as " + state_word(p, *now), true};
  if (!p.must_move) {
    return {verb + " " + u.name + ", but it does not report being " + state_word(p, p.goal.value_or(1)) +
                ", which many web lists and tables never do",
            std::nullopt};
  }
  return {verb + " " + u.name + ", but it still reads as " + state_word(p, u.was) +
              " 3 seconds later, so the command did not reach it. Doing it again is the right answer here",
          false};
}

}  // namespace

std::string naming(int control, const std::string& name) {
  const std::string role = role_word(control);
  if (name.empty()) return "an unnamed " + role;
  return "the " + role + " '" + name + "'";
}

bool same_control(const Signature& expected, int control, const std::string& name) {
  if (expected.first != control) return false;
  if (expected.second == name) return true;
  const std::string& a = expected.second;
  const bool a_shorter = a.size() < name.size();
  const std::string& shorter = a_shorter ? a : name;
  const std::string& longer = a_shorter ? name : a;
  if (shorter.empty() || longer.compare(0, shorter.size(), shorter) != 0) return false;
  const std::string rest = longer.substr(shorter.size());
  return rest.rfind(", ", 0) == 0 || rest.rfind(" (", 0) == 0;
}

void with_element(platform::WindowHandle window, int index, const std::optional<Signature>& expect,
                  const std::function<void(UiaElement&)>& work) {
  std::vector<Numbered> walked;
  bool done = false;
  walk_numbered(window, [&](Numbered& item) {
    if (item.number == index && (!expect || same_control(*expect, item.control, item.name))) {
      work(*item.element);
      done = true;
      return false;
    }
    walked.push_back(std::move(item));
    return true;
  });
  if (done) return;
  const std::string gone = "There is no element " + std::to_string(index) + " on screen now. Look again.";
  if (!expect || walked.empty()) throw UiaError(gone);
  std::vector<Numbered*> matches;
  Numbered* at_number = nullptr;
  for (Numbered& item : walked) {
    if (same_control(*expect, item.control, item.name)) matches.push_back(&item);
    if (item.number == index) at_number = &item;
  }
  if (matches.size() == 1) {
    work(*matches.front()->element);
    return;
  }
  const std::string now =
      at_number ? "is now " + naming(at_number->control, at_number->name) : std::string("there is no such number now");
  const std::string where = matches.empty() ? "it is not in the window any more" : "there are several of those now";
  throw Renumbered("Nothing was done. Number " + std::to_string(index) + " was " +
                   naming(expect->first, expect->second) + " when you last looked, " + now + ", and " + where +
                   ". Look again and use the new number.");
}

ActOutcome act_on(platform::WindowHandle window, int index, const std::optional<std::string>& text,
                  const std::optional<Signature>& expect) {
  Operated operated;
  with_element(window, index, expect, [&](UiaElement& e) { operated = operate(e, text); });
  if (operated.outcome) return *operated.outcome;
  return second_look(window, index, expect, *operated.unproved);
}

std::string read_control(platform::WindowHandle window, int index, const std::optional<Signature>& expect) {
  std::vector<std::string> lines;
  with_element(window, index, expect, [&](UiaElement& e) {
    const std::string name = e.name();
    lines.push_back(naming(e.control_type(), name));
    if (e.is_password()) {
      lines.push_back("It is a password field, so what is in it is not read.");
      return;
    }
    const std::string value = e.value().value_or("");
    bool added = false;
    if (!value.empty()) {
      lines.push_back("Value: " + value);
      added = true;
    }
    const std::string words = trimmed(e.text(CONTROL_TEXT_LIMIT).value_or(""));
    if (!words.empty() && words != trimmed(value) && words != trimmed(name)) {
      lines.push_back("Text: " + words);
      added = true;
    }
    if (!added) lines.push_back("It holds no text beyond its name.");
  });
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace vellora::selfdrive
