#include "selfdrive/desktop_channel.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "platform/process_info.h"
#include "selfdrive/acting.h"
#include "selfdrive/apps.h"
#include "selfdrive/boxes.h"
#include "selfdrive/listener.h"
#include "selfdrive/pictures.h"
#include "selfdrive/readings.h"
#include "selfdrive/tray.h"
#include "selfdrive/uia_words.h"
#include "selfdrive/window_tests.h"
#include "store/applog.h"
#include "text/text_case.h"

namespace vellora::selfdrive {
namespace {

using platform::WindowHandle;

const char* const NEVER_LISTED[] = {"Progman", "WorkerW", "Shell_TrayWnd", "Windows.UI.Core.CoreWindow"};
constexpr auto STORE_WAKE = std::chrono::milliseconds(3000);
constexpr auto STORE_POLL = std::chrono::milliseconds(250);
const char* const NOTIFICATION_HOST = "shellexperiencehost.exe";
const char* const NOTIFICATION_TITLE = "New notification";

const char* const NOTHING_READABLE =
    "Nothing readable in it. Two different causes, worth telling apart: a Store app reads as empty while it is "
    "suspended, which it is whenever it is not the window in front, so bring it forward and look again. An "
    "application that draws its own controls reads as empty permanently, and looking again will not help. Use see "
    "for that one.";
const char* const CLOSING_LINE =
    "Use activate with the number to press one. That works without focus and without the keyboard, so it is not "
    "swallowed by a screen reader's reading mode the way a single letter shortcut is. If what you need is not in "
    "this list, or one has no name, see shows the window as a picture with each control outlined by its number.";

std::optional<WindowHandle> parse_key(const std::string& key) {
  if (key.empty() || key.size() > 20) return std::nullopt;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Twenty digits can still be past the largest handle: such a key names no window.
  WindowHandle value = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

std::string file_name(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lower-cased executable path of a window's process, "" when it cannot be read.
std::string path_of(WindowHandle window) {
  return ascii_lower(platform::process_path(platform::window_process_id(window)));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

ChannelError unreadable(const std::exception& e) {
  return ChannelError(std::string("Could not read the window: ") + e.what());
}

}  // namespace

DesktopChannel::DesktopChannel(std::optional<std::string> own_executable) {
  own_executable_ =
      ascii_lower(own_executable.value_or(file_name(platform::process_path(platform::current_process_id()))));
}

DesktopChannel::~DesktopChannel() {
  if (auto listener = current_listener()) listener->stop();
}

std::string DesktopChannel::app_of(WindowHandle window) {
  std::string path;
  if (platform::window_class_name(window) == STORE_FRAME_CLASS) {
    const WindowHandle core = platform::child_of_class(window, STORE_CORE_CLASS);
    if (core == platform::NO_WINDOW) return {};
    path = path_of(core);
  } else {
    path = path_of(window);
  }
  return app_name(path);
}

std::vector<Target> DesktopChannel::list_targets() {
  const unsigned long own = platform::current_process_id();
  std::vector<Target> targets;
  for (WindowHandle h : platform::top_level_windows()) {
    if (!on_screen(h)) continue;
    const std::string title = platform::window_title(h);
    if (title.empty()) continue;
    const std::string cls = platform::window_class_name(h);
    bool never = false;
    for (const char* c : NEVER_LISTED) never = never || cls == c;
    if (never || platform::window_owner(h) != platform::NO_WINDOW) continue;
    const unsigned long pid = platform::window_process_id(h);
    if (pid == own) continue;
    if (!own_executable_.empty() && ascii_lower(file_name(platform::process_path(pid))) == own_executable_) continue;
    targets.emplace_back(h, title, app_of(h));
  }
  return targets;
}

WindowHandle DesktopChannel::hwnd_of(const Target& target) const {
  const std::optional<WindowHandle> h = parse_key(target.key);
  if (!h) throw ChannelError(target.key + " is not a window.");
  if (!platform::is_window(*h)) throw ChannelError("The window " + target.name + " has closed since it was listed.");
  return *h;
}

Signature DesktopChannel::expected(WindowHandle window, int index) const {
  std::lock_guard lock(mutex_);
  const auto w = numbered_.find(window);
  if (w != numbered_.end()) {
    const auto n = w->second.find(index);
    if (n != w->second.end()) return n->second;
  }
  throw ChannelError("Nothing was done: the last look at this window had no number " + std::to_string(index) +
                     ". Look first, and use a number it gives you.");
}

void DesktopChannel::remember(WindowHandle window, std::map<int, Signature> numbering) {
  std::lock_guard lock(mutex_);
  numbered_[window] = std::move(numbering);
}

Reading DesktopChannel::describe(const Target& target, const std::optional<std::string>& containing,
                                 const std::optional<std::string>& within) {
  const WindowHandle h = hwnd_of(target);
  if (within && *within != SCOPE_DIALOG && *within != SCOPE_FOCUS) {
    throw ChannelError("within can only be dialog or focus, not '" + *within + "'.");
  }
  std::vector<std::string> lines{"Window: " + title_of(target)};
  std::vector<Found> controls;
  try {
    controls = read_window(h);
    if (controls.empty() && platform::window_class_name(h) == STORE_FRAME_CLASS && platform::foreground_window() == h) {
      const auto end = std::chrono::steady_clock::now() + STORE_WAKE;
      while (controls.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(STORE_POLL);
        controls = read_window(h);
      }
    }
  } catch (const UiaError& e) {
    throw unreadable(e);
  }
  std::map<int, Signature> numbering;
  for (const Found& f : controls) numbering[f.index] = f.signature();
  remember(h, std::move(numbering));
  if (controls.empty()) {
    lines.push_back(NOTHING_READABLE);
    return {joined(lines), true};
  }
  std::optional<Scope> scope;
  if (within) {
    scope = scope_in(h, *within);
    if (!scope) {
      lines.push_back(*within == SCOPE_DIALOG ? "No dialog is open in this window, so this is all of it."
                                              : "Nothing in this window has focus, so this is all of it.");
    }
  }
  const bool by_words = containing && !containing->empty();
  const std::vector<Found> shown = shown_controls(controls, scope, by_words ? containing : std::nullopt);
  std::vector<std::string> how, without;
  if (scope) {
    how.push_back("are in " + scope->label);
    without.push_back("within");
  }
  if (by_words) {
    how.push_back("mention '" + *containing + "'");
    without.push_back("containing");
  }
  std::string how_text, without_text;
  for (const std::string& h2 : how) how_text += (how_text.empty() ? "" : " and ") + h2;
  for (const std::string& w : without) without_text += (without_text.empty() ? "" : " or ") + w;
  const std::string total = std::to_string(controls.size());
  if (shown.empty()) {
    lines.push_back("None of the " + total + " things that can be acted on " + how_text + ". Look again without " +
                    without_text + " to see them all.");
    return {joined(lines), false};
  }
  const bool fewer = shown.size() < controls.size();
  lines.push_back(fewer ? std::to_string(shown.size()) + " of the " + total + " things that can be acted on " +
                              how_text + ", by number:"
                        : total + " things can be acted on, by number:");
  for (const Found& f : shown) lines.push_back("  " + f.describe());
  if (fewer) {
    lines.push_back("The numbers are the whole window's, so the ones left out keep theirs. Look again without " +
                    without_text + " to see them.");
  }
  if (shown.size() > static_cast<std::size_t>(LONG_LIST)) {
    std::string note =
        "That is a long list. For the WORDS on screen rather than something to press, read with containing is "
        "usually the better tool.";
    if (!within) note += " To work in a dialog, or around wherever focus is, look again with within.";
    lines.push_back(note);
  }
  lines.push_back(CLOSING_LINE);
  return {joined(lines), false};
}

std::string DesktopChannel::read(const Target& target, std::optional<int> index,
                                 const std::optional<std::string>& containing) {
  const WindowHandle h = hwnd_of(target);
  if (index) {
    const Signature expect = expected(h, *index);
    try {
      return read_control(h, *index, expect);
    } catch (const UiaError& e) {
      throw unreadable(e);
    }
  }
  WindowText text;
  try {
    text = read_text(h, containing);
  } catch (const UiaError& e) {
    throw unreadable(e);
  }
  std::vector<std::string> lines{"Window: " + title_of(target)};
  if (text.lines.empty()) {
    lines.push_back(containing && !containing->empty() ? "No text containing '" + *containing + "'."
                                                       : "No text in it. If look also finds nothing, use see.");
    return joined(lines);
  }
  lines.insert(lines.end(), text.lines.begin(), text.lines.end());
  if (text.cut) {
    lines.push_back(
        "(Cut short at 6000 characters, with more to come. Pass containing to read only the lines with given words in "
        "them.)");
  }
  return joined(lines);
}

std::vector<std::string> DesktopChannel::lines(const Target& target, const std::optional<std::string>& containing) {
  const WindowHandle h = hwnd_of(target);
  try {
    return read_text(h, containing).lines;
  } catch (const UiaError& e) {
    throw unreadable(e);
  }
}

std::optional<Focus> DesktopChannel::focus_now(const Target& target) {
  const WindowHandle h = hwnd_of(target);
  if (!in_front(h)) return std::nullopt;
  try {
    return focus_in();
  } catch (const UiaError&) {
    return std::nullopt;
  }
}

std::string DesktopChannel::title_of(const Target& target) {
  const std::optional<WindowHandle> h = parse_key(target.key);
  if (!h || !platform::is_window(*h)) return target.name;
  const std::string title = platform::window_title(*h);
  return title.empty() ? target.name : title;
}

std::string DesktopChannel::front_name() {
  const WindowHandle front = platform::foreground_window();
  if (front == platform::NO_WINDOW || !platform::is_window(front)) return {};
  const std::string title = platform::window_title(front);
  const std::string app = app_of(front);
  log_line("in front instead: " + std::to_string(front) + " '" + title + "', app '" + app + "', class " +
           platform::window_class_name(front));
  if (!app.empty() && !title.empty() && lower_text(title).find(lower_text(app)) == std::string::npos) {
    return app + ", " + title;
  }
  return app.empty() ? title : app;
}

bool DesktopChannel::notification_in_front() {
  const WindowHandle front = platform::foreground_window();
  if (front == platform::NO_WINDOW || !platform::is_window(front)) return false;
  return platform::window_title(front) == NOTIFICATION_TITLE || file_name(path_of(front)) == NOTIFICATION_HOST;
}

std::optional<std::pair<int, std::string>> DesktopChannel::numbered(const Target& target, int index) {
  const std::optional<WindowHandle> h = parse_key(target.key);
  if (!h) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto w = numbered_.find(*h);
  if (w == numbered_.end()) return std::nullopt;
  const auto n = w->second.find(index);
  if (n == w->second.end()) return std::nullopt;
  return n->second;
}

std::map<std::string, std::string> DesktopChannel::windows_of(const Target& target) {
  const WindowHandle h = hwnd_of(target);
  const unsigned long pid = platform::window_process_id(h);
  std::map<std::string, std::string> out;
  for (const auto& [w, title] : window_titles()) {
    if (w != h && platform::window_process_id(w) == pid) out[std::to_string(w)] = title;
  }
  return out;
}

std::shared_ptr<Listener> DesktopChannel::current_listener() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

void DesktopChannel::listen(const std::optional<Target>& target) {
  std::shared_ptr<Listener> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(listener_);
    listener_.reset();
  }
  if (old) old->stop();
  if (!target) return;
  const std::optional<WindowHandle> h = parse_key(target->key);
  if (!h || !platform::is_window(*h)) return;
  auto fresh = std::make_shared<Listener>(*h);
  fresh->start();
  std::lock_guard lock(mutex_);
  listener_ = std::move(fresh);
}

std::vector<std::string> DesktopChannel::heard() {
  std::shared_ptr<Listener> listener = current_listener();
  return listener ? listener->take() : std::vector<std::string>{};
}

std::vector<std::string> DesktopChannel::heard_settled() {
  std::shared_ptr<Listener> listener = current_listener();
  return listener ? listener->take_settled() : std::vector<std::string>{};
}

Shot DesktopChannel::see(const Target& target, bool grid) {
  const WindowHandle h = hwnd_of(target);
  std::vector<std::pair<int, Box>> marks;
  int covered = 0;
  bool renumbered = false;
  if (grid) {
    try {
      const std::vector<Placed> placed = boxes(h, READ_LIMIT, in_front(h));
      if (!placed.empty()) {
        std::map<int, Signature> numbering;
        for (const Placed& p : placed) numbering[p.number] = p.signature;
        std::lock_guard lock(mutex_);
        const auto before = numbered_.find(h);
        renumbered = before != numbered_.end() && before->second != numbering;
        numbered_[h] = std::move(numbering);
      }
      for (const Placed& p : placed) {
        if (p.box) marks.emplace_back(p.number, *p.box);
        if (p.hidden) ++covered;
      }
    } catch (const UiaError& e) {
      log_line(std::string("see: no outlines, the tree could not be read: ") + e.what());
    }
  }
  try {
    return grab(h, VISION_LONG_EDGE, grid, marks, covered, renumbered);
  } catch (const CaptureError& e) {
    throw ChannelError(e.what());
  }
}

bool DesktopChannel::is_front(const Target& target) {
  const std::optional<WindowHandle> h = parse_key(target.key);
  return h && in_front(*h);
}

std::vector<std::string> DesktopChannel::list_tray() {
  std::vector<std::string> out;
  for (const std::string& label : icons()) {
    if (fold(label).rfind("vellora", 0) != 0) out.push_back(label);
  }
  return out;
}

std::pair<int, int> DesktopChannel::point_of(const Target& target, int index) {
  const WindowHandle h = hwnd_of(target);
  const Signature expect = expected(h, index);
  std::optional<Box> box;
  try {
    box = box_of(h, index, expect);
  } catch (const UiaError& e) {
    throw ChannelError(e.what());
  }
  if (!box) {
    throw ChannelError("Nothing was done: number " + std::to_string(index) +
                       " has no position on screen. It is scrolled out of view, or the app does not say where its "
                       "controls are. Scroll it into view, or use see.");
  }
  return {(box->left + box->right) / 2, (box->top + box->bottom) / 2};
}

void DesktopChannel::set_live_before(WindowHandle window, std::vector<std::string> texts) {
  std::lock_guard lock(mutex_);
  live_before_[window] = std::move(texts);
}

std::optional<std::vector<std::string>> DesktopChannel::live_before(WindowHandle window) const {
  std::lock_guard lock(mutex_);
  const auto it = live_before_.find(window);
  if (it == live_before_.end()) return std::nullopt;
  return it->second;
}

void DesktopChannel::forget_live_before(WindowHandle window) {
  std::lock_guard lock(mutex_);
  live_before_.erase(window);
}

ActionResult RehearsalChannel::record(std::string action, std::string subject, nlohmann::json details,
                                      const char* sentence) {
  {
    std::lock_guard lock(performed_mutex_);
    performed_.push_back({std::move(action), std::move(subject), std::move(details)});
  }
  return ActionResult(false, NOT_SENT, sentence);
}

namespace {
const char* const ANNOUNCED = "Rehearsal mode: the action was announced, not performed.";
}  // namespace

ActionResult RehearsalChannel::focus(const Target& target) {
  return record("focus", target.key, nlohmann::json::object(), ANNOUNCED);
}
ActionResult RehearsalChannel::launch(const std::string& path) {
  return record("launch", path, nlohmann::json::object(), "Rehearsal mode: the app was not actually started.");
}
ActionResult RehearsalChannel::launch_url(const std::string& url) {
  return record("launch url", url, nlohmann::json::object(), "Rehearsal mode: the page was not actually opened.");
}
ActionResult RehearsalChannel::open_from_tray(const std::string& label) {
  return record("open from tray", label, nlohmann::json::object(), "Rehearsal mode: the tray icon was not pressed.");
}
ActionResult RehearsalChannel::click(const Target& target, int x, int y, const std::string& button, int count) {
  return record("click", target.key, {{"x", x}, {"y", y}, {"button", button}, {"count", count}}, ANNOUNCED);
}
ActionResult RehearsalChannel::drag(const Target& target, int from_x, int from_y, int to_x, int to_y,
                                    const std::string& button) {
  return record("drag", target.key,
                {{"from", nlohmann::json::array({from_x, from_y})},
                 {"to", nlohmann::json::array({to_x, to_y})},
                 {"button", button}},
                ANNOUNCED);
}
ActionResult RehearsalChannel::activate(const Target& target, int index) {
  return record("activate", target.key, {{"index", index}}, ANNOUNCED);
}
ActionResult RehearsalChannel::set_field(const Target& target, int index, const std::string& text) {
  return record("set field", target.key, {{"index", index}, {"text", text}}, ANNOUNCED);
}
ActionResult RehearsalChannel::type_text(const Target& target, const std::string& text) {
  return record("type", target.key, {{"text", text}}, ANNOUNCED);
}
ActionResult RehearsalChannel::send_key(const Target& target, const std::string& key, int times,
                                        const std::optional<std::string>& stop_on) {
  return record("key", target.key,
                {{"key", key}, {"times", times}, {"stop_on", stop_on ? nlohmann::json(*stop_on) : nlohmann::json()}},
                ANNOUNCED);
}
ActionResult RehearsalChannel::scroll(const Target& target, int x, int y, int amount) {
  return record("scroll", target.key, {{"x", x}, {"y", y}, {"amount", amount}}, ANNOUNCED);
}

std::vector<RehearsalChannel::Performed> RehearsalChannel::performed() const {
  std::lock_guard lock(performed_mutex_);
  return performed_;
}

}  // namespace vellora::selfdrive
