#include "selfdrive/controls.h"

#include <algorithm>

#include "selfdrive/uia_words.h"
#include "store/applog.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

using platform::UiaCondition;
using platform::UiaElement;
using platform::UiaElementPtr;

constexpr int LINE_LIMIT = 200;
constexpr std::size_t USEFUL_ID_LENGTH = 60;
constexpr int FOCUS_WALK = 40;

bool one_of(int control, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), control) != types.end();
}

bool useful_id(const std::string& id, const std::string& name) {
  if (id.empty() || id == name) return false;
  if (std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return chat::to_utf32(id).size() <= USEFUL_ID_LENGTH;
}

// The types whose element marks out the region focus is in.
bool region_type(int control) {
  return one_of(control, {CONTROL_LIST, CONTROL_MENU, CONTROL_MENU_BAR, CONTROL_TAB, CONTROL_TOOLBAR, CONTROL_TREE,
                          CONTROL_GROUP, CONTROL_DATA_GRID, CONTROL_WINDOW, CONTROL_PANE, CONTROL_TABLE});
}

// The region focus is in, walking up from the focused element, only when the walk
// reaches the window above it.
UiaElementPtr focus_region(UiaElement& window) {
  const std::optional<RuntimeId> window_id = window.runtime_id();
  if (!window_id) return nullptr;
  UiaElementPtr current = platform::automation().focused_element();
  UiaElementPtr region;
  for (int walked = 0; current && walked < FOCUS_WALK; ++walked) {
    if (current->runtime_id() == window_id) return region;
    UiaElementPtr up = current->parent();
    if (!region && (current->is_dialog() || region_type(current->control_type()))) {
      region = std::move(current);
    }
    current = std::move(up);
  }
  return nullptr;
}

std::string scope_label(UiaElement& part) {
  const std::string name = part.name();
  const std::string what = part.is_dialog() ? "dialog" : role_word_or(part.control_type(), "part");
  return name.empty() ? "the " + what : "the " + what + " '" + name + "'";
}

}  // namespace

UiaElementPtr topmost_dialog(UiaElement& window) {
  auto dialogs = window.find_all_raw(UiaCondition::dialog);
  const int n = dialogs->length();
  if (n < 1) return nullptr;
  return dialogs->element(n - 1);
}

void walk_numbered(platform::WindowHandle window, const std::function<bool(Numbered&)>& each) {
  UiaElementPtr root = platform::automation().element_from_handle(window);
  auto all = root->find_all(UiaCondition::everything);
  const int n = all->length();
  std::set<RuntimeId> met;
  int number = 0;
  for (int i = 0; i < n; ++i) {
    Numbered item;
    item.element = all->element(i);
    item.control = item.element->control_type();
    if (!numbered_type(item.control)) continue;
    item.name = item.element->name();
    // A nameless control with a size is numbered too: a picture outlines it and so shows
    // what it is. The size is the unclipped screen one, so scrolling renumbers nothing.
    bool numbered = !item.name.empty() || item.control == CONTROL_EDIT;
    if (!numbered) {
      const auto rect = item.element->bounding_rect();
      numbered = rect && rect->has_area();
    }
    if (!numbered) continue;
    item.identity = item.element->runtime_id();
    if (item.identity && !met.insert(*item.identity).second) continue;
    item.number = ++number;
    if (!each(item)) return;
  }
}

std::string state_words(UiaElement& element, int control) {
  std::vector<std::string> words;
  if (one_of(control, {CONTROL_COMBO_BOX, CONTROL_EDIT, CONTROL_SLIDER, CONTROL_SPINNER}) && !element.is_password()) {
    const auto value = element.value();
    if (value && !value->empty()) words.push_back("showing '" + one_line(*value, LINE_LIMIT) + "'");
  }
  if (one_of(control,
             {CONTROL_BUTTON, CONTROL_COMBO_BOX, CONTROL_MENU_ITEM, CONTROL_TREE_ITEM, CONTROL_SPLIT_BUTTON})) {
    const auto state = element.state_of(platform::PATTERN_EXPAND_COLLAPSE);
    if (state == 1 || state == 2) words.push_back("open");
    if (state == 0) words.push_back("closed");
  }
  if (one_of(control, {CONTROL_BUTTON, CONTROL_CHECKBOX, CONTROL_MENU_ITEM})) {
    const auto state = element.state_of(platform::PATTERN_TOGGLE);
    if (state) words.push_back(toggle_word(role_word(control), *state));
  }
  if (one_of(control,
             {CONTROL_LIST_ITEM, CONTROL_RADIO_BUTTON, CONTROL_TAB_ITEM, CONTROL_TREE_ITEM, CONTROL_DATA_ITEM})) {
    const auto state = element.state_of(platform::PATTERN_SELECTION_ITEM);
    if (state) words.push_back(*state ? "selected" : "not selected");
  }
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : ", ") + w;
  return joined;
}

std::optional<Box> client_box(const std::optional<platform::ScreenRect>& rect,
                              const std::optional<platform::ClientFrame>& frame) {
  if (!rect || !rect->has_area() || !frame) return std::nullopt;
  Box box{rect->left - frame->left, rect->top - frame->top, rect->right - frame->left, rect->bottom - frame->top};
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, frame->width);
  box.bottom = std::min(box.bottom, frame->height);
  if (box.right - box.left < 2 || box.bottom - box.top < 2) return std::nullopt;
  return box;
}

std::vector<Found> read_window(platform::WindowHandle window, int limit) {
  const std::optional<platform::ClientFrame> frame = platform::client_frame(window);
  std::vector<Found> found;
  walk_numbered(window, [&](Numbered& item) {
    if (static_cast<int>(found.size()) >= limit) {
      log_line("read_window: stopped at " + std::to_string(limit) + " elements");
      return false;
    }
    UiaElement& e = *item.element;
    Found f;
    f.index = item.number;
    f.name = item.name;
    f.control = item.control;
    f.role = role_word(item.control);
    f.enabled = e.enabled();
    f.offscreen = e.offscreen();
    f.shortcut = e.accelerator_key();
    f.access_key = e.access_key();
    f.automation_id = e.automation_id();
    f.focused = e.has_focus();
    f.help_text = one_line(e.help_text(), LINE_LIMIT);
    if (f.focused && (f.control == CONTROL_EDIT || f.control == CONTROL_DOCUMENT)) {
      if (auto line = e.caret_line(LINE_LIMIT)) f.caret_line = one_line(*line, LINE_LIMIT);
    }
    f.box = client_box(e.bounding_rect(), frame);
    f.state = state_words(e, item.control);
    f.identity = item.identity;
    found.push_back(std::move(f));
    return true;
  });
  return found;
}

std::string Found::describe() const {
  std::string line = std::to_string(index) + ": " + role;
  line += name.empty() ? ", no name" : " '" + name + "'";
  if (!shortcut.empty()) line += ", shortcut " + shortcut;
  if (!access_key.empty() && access_key != shortcut) line += ", access key " + access_key;
  if (!help_text.empty() && help_text != name) line += ", help '" + help_text + "'";
  if (useful_id(automation_id, name)) line += ", id '" + automation_id + "'";
  if (!state.empty()) line += ", " + state;
  if (!enabled) line += " (unavailable)";
  if (offscreen) line += " (scrolled out of view)";
  if (focused) line += " (has focus)";
  if (caret_line) line += ", caret on the line '" + *caret_line + "'";
  return line;
}

bool Found::mentions(std::string_view words) const {
  const std::string needle = fold_case(words);
  for (const std::string* field : {&name, &role, &state, &help_text, &automation_id, &shortcut, &access_key}) {
    if (fold_case(*field).find(needle) != std::string::npos) return true;
  }
  return false;
}

std::optional<Scope> scope_in(platform::WindowHandle window, std::string_view within) {
  try {
    UiaElementPtr root = platform::automation().element_from_handle(window);
    UiaElementPtr part;
    if (within == SCOPE_DIALOG) part = topmost_dialog(*root);
    if (within == SCOPE_FOCUS) part = focus_region(*root);
    if (!part) return std::nullopt;
    Scope scope;
    scope.label = scope_label(*part);
    if (auto id = part->runtime_id()) scope.ids.insert(*id);
    auto below = part->find_all(UiaCondition::everything);
    const int n = below->length();
    for (int i = 0; i < n; ++i) {
      if (auto id = below->element(i)->runtime_id()) scope.ids.insert(*id);
    }
    return scope;
  } catch (const UiaError&) {
    return std::nullopt;
  }
}

std::vector<Found> shown_controls(const std::vector<Found>& controls, const std::optional<Scope>& scope,
                                  const std::optional<std::string>& words) {
  std::vector<Found> shown;
  for (const Found& f : controls) {
    if (scope && !scope->holds(f.identity)) continue;
    if (words && !words->empty() && !f.mentions(*words)) continue;
    shown.push_back(f);
  }
  return shown;
}

}  // namespace vellora::selfdrive
