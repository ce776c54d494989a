#include "selfdrive/readings.h"

#include <algorithm>
#include <set>

#include "selfdrive/uia_words.h"
#include "store/applog.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

using platform::UiaCondition;
using platform::UiaElement;
using platform::UiaElementPtr;

constexpr int FOCUS_VALUE_LIMIT = 80;
constexpr int LINE_LIMIT = 200;
constexpr int REGION_LIMIT = 300;
constexpr int CONTAINER_WALK = 4;
constexpr int DIALOG_WALK = 40;

bool item_type(int control) {
  return control == CONTROL_CHECKBOX || control == CONTROL_TAB_ITEM || control == CONTROL_DATA_ITEM ||
         control == CONTROL_LIST_ITEM || control == CONTROL_MENU_ITEM || control == CONTROL_TREE_ITEM ||
         control == CONTROL_RADIO_BUTTON;
}

bool container_type(int control) {
  return control == CONTROL_TAB || control == CONTROL_LIST || control == CONTROL_MENU || control == CONTROL_TREE ||
         control == CONTROL_TABLE || control == CONTROL_MENU_BAR || control == CONTROL_DATA_GRID;
}

std::size_t characters(const std::string& text) { return chat::to_utf32(text).size(); }

// The list, tree, menu or named group an item is in, at most CONTAINER_WALK levels up.
std::optional<WordPair> container_of(UiaElement& item) {
  UiaElementPtr up = item.parent();
  for (int walked = 0; up && walked < CONTAINER_WALK; ++walked) {
    const int type = up->control_type();
    if (container_type(type)) {
      const std::string name = up->name();
      if (name.empty()) return std::nullopt;
      return WordPair{role_word(type), name};
    }
    if (type == CONTROL_GROUP) {
      if (std::string name = up->name(); !name.empty()) return WordPair{"group", name};
    }
    up = up->parent();
  }
  return std::nullopt;
}

// The nearest dialog above the element: (runtime id, name), nothing when none.
std::optional<std::pair<platform::RuntimeId, std::string>> dialog_around(UiaElement& element) {
  UiaElementPtr up = element.parent();
  for (int walked = 0; up && walked < DIALOG_WALK; ++walked) {
    if (up->is_dialog()) return std::make_pair(up->runtime_id().value_or(platform::RuntimeId{}), up->name());
    up = up->parent();
  }
  return std::nullopt;
}

// The focused element, or nullptr when UI Automation cannot give it.
UiaElementPtr focused_or_none() {
  try {
    return platform::automation().focused_element();
  } catch (const platform::UiaError&) {
    return nullptr;
  }
}

// The line a window's element adds to its text, or nothing.
std::optional<std::string> text_line(UiaElement& e, int budget) {
  const int type = e.control_type();
  const std::string name = e.name();
  if (type == CONTROL_TEXT || type == CONTROL_STATUS_BAR || (type == CONTROL_DOCUMENT && !e.has_children())) {
    const std::string words = one_line(e.text(budget).value_or(""));
    if (!words.empty() && words != trimmed(name)) return name.empty() ? words : name + ": " + words;
    if (name.empty()) return std::nullopt;
    return name;
  }
  if (!actionable(type) && type != CONTROL_IMAGE) return std::nullopt;
  std::optional<std::string> value;
  if (!e.is_password()) value = e.value();
  const bool has_value = value && !value->empty();
  if (name.empty() && !has_value) return std::nullopt;
  std::string line = role_word(type);
  if (!name.empty()) line += " '" + name + "'";
  if (has_value && *value != name) line += ", showing '" + one_line(*value, LINE_LIMIT) + "'";
  return line;
}

}  // namespace

std::optional<Focus> focus_in(bool dialog) {
  UiaElementPtr e = focused_or_none();
  if (!e) return std::nullopt;
  Focus f;
  const int type = e->control_type();
  const std::optional<platform::RuntimeId> id = e->runtime_id();
  f.name = e->name();
  f.identity = id ? ControlIdentity{*id, 0, {}} : ControlIdentity{{}, type, f.name};
  f.role = role_word(type);
  const bool password = e->is_password();
  std::optional<std::string> whole;
  if (!password) whole = e->value();
  if (whole) {
    f.length = static_cast<int>(characters(*whole));
    f.value = whole->empty() ? std::string() : one_line(*whole, FOCUS_VALUE_LIMIT);
  }
  const auto expand = e->state_of(platform::PATTERN_EXPAND_COLLAPSE);
  if (expand && *expand != 3) f.expanded = *expand != 0;
  f.toggled = e->state_of(platform::PATTERN_TOGGLE);
  if (f.toggled && type == CONTROL_BUTTON) {
    const std::string localized = e->localized_type();
    f.role = !localized.empty() && fold_case(localized) != "button" ? localized : "toggle button";
  }
  if (auto selected = e->state_of(platform::PATTERN_SELECTION_ITEM)) {
    f.selected = *selected != 0;
  }
  if ((type == CONTROL_EDIT || type == CONTROL_DOCUMENT) && !password) {
    if (auto caret = e->caret(LINE_LIMIT)) {
      const std::string selected = one_line(caret->selected.value_or(""), FOCUS_VALUE_LIMIT);
      if (!selected.empty()) f.selection = selected;
      if (caret->line) {
        f.caret_line = one_line(*caret->line, LINE_LIMIT);
        const bool whole_text = whole && one_line(*caret->line) == one_line(*whole);
        f.place = caret_place(*caret->line, caret->column, whole_text);
      }
      f.column = caret->column;
    }
  }
  f.level = e->range_value();
  if (item_type(type)) f.container = container_of(*e);
  if (type == CONTROL_DATA_ITEM) {
    if (auto h = e->headers()) f.headers = WordPair{h->first.value_or(""), h->second.value_or("")};
  }
  if (dialog) {
    f.dialog = dialog_around(*e).value_or(std::pair<std::vector<int>, std::string>{});
  }
  return f;
}

std::optional<std::string> focused_text() {
  UiaElementPtr e = focused_or_none();
  if (!e || e->is_password()) return std::nullopt;
  return e->value();
}

std::optional<std::pair<platform::RuntimeId, std::string>> focused_dialog() {
  UiaElementPtr e = focused_or_none();
  if (!e) return std::nullopt;
  try {
    return dialog_around(*e);
  } catch (const platform::UiaError&) {
    return std::nullopt;
  }
}

bool focus_document(platform::WindowHandle window) {
  UiaElementPtr root = platform::automation().element_from_handle(window);
  auto all = root->find_all(UiaCondition::everything);
  const int n = all->length();
  for (int i = 0; i < n; ++i) {
    UiaElementPtr e = all->element(i);
    if (e->control_type() == CONTROL_DOCUMENT) {
      e->set_focus();
      return true;
    }
  }
  return false;
}

WindowText read_text(platform::WindowHandle window, const std::optional<std::string>& containing, int limit) {
  const std::string needle = containing ? fold_case(*containing) : std::string();
  UiaElementPtr root = platform::automation().element_from_handle(window);
  auto all = root->find_all(UiaCondition::everything);
  const int n = all->length();
  WindowText text;
  std::set<platform::RuntimeId> met;
  std::optional<std::string> previous;
  int taken = 0;
  for (int i = 0; i < n; ++i) {
    UiaElementPtr e = all->element(i);
    const std::optional<std::string> line = text_line(*e, std::max(limit - taken, 1));
    if (!line || line == previous) continue;
    if (auto id = e->runtime_id(); id && !met.insert(*id).second) continue;
    const std::string name = e->name();
    previous = name.empty() ? *line : name;
    if (!needle.empty() && fold_case(*line).find(needle) == std::string::npos) continue;
    const int length = static_cast<int>(characters(*line));
    if (taken + length > limit) {
      log_line("read_text: stopped at " + std::to_string(limit) + " characters");
      text.cut = true;
      return text;
    }
    text.lines.push_back(*line);
    taken += length + 1;
  }
  return text;
}

std::string region_text(UiaElement& element, std::optional<UiaCondition> condition, int limit, bool cached) {
  std::string words = trimmed(element.text(limit).value_or(""));
  if (words.empty()) words = trimmed(cached ? element.cached_name() : element.name());
  if (!words.empty() || !condition) return words;
  auto below = element.find_all(*condition);
  const int n = below->length();
  std::string joined;
  for (int i = 0; i < n; ++i) {
    UiaElementPtr e = below->element(i);
    const int type = e->control_type();
    if (type != CONTROL_TEXT && type != CONTROL_STATUS_BAR) continue;
    const std::string name = e->name();
    if (name.empty()) continue;
    joined += (joined.empty() ? "" : " ") + name;
  }
  return joined;
}

std::vector<std::string> live_regions(platform::WindowHandle window) {
  std::unique_ptr<platform::UiaElementArray> regions;
  int total = 0;
  try {
    regions = platform::automation().element_from_handle(window)->find_all(UiaCondition::live_region);
    total = regions->length();
  } catch (const platform::UiaError&) {
    return {};
  }
  std::vector<std::string> said;
  for (int i = 0; i < total; ++i) {
    try {
      UiaElementPtr region = regions->element(i);
      const std::string words = one_line(region_text(*region, UiaCondition::everything, REGION_LIMIT), REGION_LIMIT);
      if (!words.empty()) said.push_back(words);
    } catch (const platform::UiaError& e) {
      log_line("uia: live regions read " + std::to_string(i) + " of " + std::to_string(total) + ": " + e.what());
      break;
    }
  }
  return said;
}

}  // namespace vellora::selfdrive
