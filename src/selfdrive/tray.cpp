#include "selfdrive/tray.h"

#include <chrono>
#include <functional>
#include <thread>

#include "platform/uia_client.h"
#include "selfdrive/apps.h"
#include "selfdrive/uia_words.h"
#include "store/applog.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

using platform::UiaElement;
using platform::UiaElementPtr;
using platform::UiaError;

const char* const HOSTS[] = {"Shell_TrayWnd", "TopLevelWindowForOverflowXamlIsland"};
const char* const ISLAND = "Windows.UI.Composition.DesktopWindowContentBridge";
const char* const APP_ICON = "NotifyItemIcon";
const char* const MENU_CLASS = "#32768";
const char* const OPEN_WORDS[] = {"open", "show", "restore"};

// Calls `work` with each application icon until it answers something; that answer.
std::optional<bool> walk(const std::function<std::optional<bool>(UiaElement&, const std::string&)>& work) {
  for (const char* host : HOSTS) {
    const platform::WindowHandle top = platform::top_level_of_class(host);
    if (top == platform::NO_WINDOW) continue;
    const platform::WindowHandle island = platform::child_of_class(top, ISLAND);
    if (island == platform::NO_WINDOW) continue;
    UiaElementPtr root = platform::automation().element_from_handle(island);
    auto all = root->find_all(platform::UiaCondition::everything);
    const int n = all->length();
    for (int i = 0; i < n; ++i) {
      UiaElementPtr e = all->element(i);
      if (e->automation_id() != APP_ICON) continue;
      if (auto answer = work(*e, tray_label(e->name()))) return answer;
    }
  }
  return std::nullopt;
}

// Calls `act` on the icon with exactly that label; its answer, or nothing when none has it.
std::optional<bool> on_icon(const std::string& label, const std::function<bool(UiaElement&)>& act) {
  return walk([&](UiaElement& e, const std::string& l) -> std::optional<bool> {
    if (l != label) return std::nullopt;
    return act(e);
  });
}

}  // namespace

std::string tray_label(const std::string& name) {
  const std::string whole = trimmed(name);
  return single_spaced(whole.substr(0, whole.find_first_of("\r\n")));
}

std::vector<std::string> icons() {
  std::vector<std::string> labels;
  try {
    walk([&](UiaElement&, const std::string& label) -> std::optional<bool> {
      if (!label.empty()) labels.push_back(label);
      return std::nullopt;
    });
  } catch (const std::exception& e) {
    log_line(std::string("tray: could not read the icons: ") + e.what());
  }
  return labels;
}

std::optional<std::string> icon_for(const std::string& app_label, const std::vector<std::string>& labels) {
  const std::string wanted = fold(app_label);
  if (wanted.empty()) return std::nullopt;
  for (const std::string& label : labels) {
    const std::string f = fold(label);
    if (f == wanted || f.rfind(wanted + " ", 0) == 0) return label;
  }
  return std::nullopt;
}

std::string tray_listing(const std::vector<std::string>& labels) {
  std::string joined;
  for (const std::string& l : labels) joined += (joined.empty() ? "" : ", ") + l;
  return "In the tray, each opened with open_app by its name, with no need to bring the tray forward: " + joined + ".";
}

void press(const std::string& label) {
  const std::optional<bool> pressed = on_icon(label, [](UiaElement& e) { return e.do_default_action(); });
  if (!pressed) throw UiaError("The tray icon " + label + " is not there any more.");
  if (!*pressed) throw UiaError("The tray icon " + label + " would not be pressed.");
}

void ask_for_menu(const std::string& label) {
  const std::optional<bool> asked = on_icon(label, [](UiaElement& e) { return e.show_context_menu(); });
  if (!asked) throw UiaError("The tray icon " + label + " is not there any more.");
  if (!*asked) throw UiaError("The tray icon " + label + " will not open its menu.");
}

std::optional<platform::WindowHandle> wait_for_menu(unsigned long shell, double timeout, double poll,
                                                    const PollCheck& check) {
  auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(timeout);
  for (;;) {
    poll_check(check, start);
    for (platform::WindowHandle h : platform::top_level_windows()) {
      if (platform::window_visible(h) && platform::window_class_name(h) == MENU_CLASS &&
          platform::window_process_id(h) != shell) {
        return h;
      }
    }
    if (std::chrono::steady_clock::now() - start >= limit) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::duration<double>(poll));
  }
}

std::vector<std::string> menu_items(platform::WindowHandle menu) {
  UiaElementPtr root = platform::automation().element_from_handle(menu);
  auto all = root->find_all(platform::UiaCondition::everything);
  std::vector<std::string> names;
  const int n = all->length();
  for (int i = 0; i < n; ++i) {
    UiaElementPtr e = all->element(i);
    if (e->control_type() != CONTROL_MENU_ITEM || !e->enabled()) continue;
    if (std::string name = e->name(); !name.empty()) names.push_back(name);
  }
  return names;
}

std::optional<std::string> opening_item(const std::vector<std::string>& names, const std::string& app_label) {
  const std::string app = fold(app_label);
  std::vector<std::string> candidates;
  for (const std::string& name : names) {
    const std::string f = fold(name);
    const std::string first = f.substr(0, f.find(' '));
    for (const char* word : OPEN_WORDS) {
      if (first == word) {
        candidates.push_back(name);
        break;
      }
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::vector<std::string> naming;
  if (!app.empty()) {
    for (const std::string& c : candidates) {
      if (fold(c).find(app) != std::string::npos) naming.push_back(c);
    }
  }
  const std::vector<std::string>& group = naming.empty() ? candidates : naming;
  const std::string* best = &group.front();
  for (const std::string& c : group) {
    if (chat::to_utf32(c).size() < chat::to_utf32(*best).size()) best = &c;
  }
  return *best;
}

void choose(platform::WindowHandle menu, const std::string& name) {
  UiaElementPtr root = platform::automation().element_from_handle(menu);
  auto all = root->find_all(platform::UiaCondition::everything);
  const int n = all->length();
  for (int i = 0; i < n; ++i) {
    UiaElementPtr e = all->element(i);
    if (e->control_type() != CONTROL_MENU_ITEM || e->name() != name) continue;
    if (!e->invoke()) throw UiaError("The menu item " + name + " would not be chosen.");
    return;
  }
  throw UiaError("The menu item " + name + " is not there any more.");
}

std::optional<unsigned long> shell_pid() {
  const platform::WindowHandle taskbar = platform::top_level_of_class(HOSTS[0]);
  if (taskbar == platform::NO_WINDOW) return std::nullopt;
  const unsigned long pid = platform::window_process_id(taskbar);
  if (pid == 0) return std::nullopt;
  return pid;
}

}  // namespace vellora::selfdrive
