// The keyboard-and-mouse channel's openings: starting an application, opening an address
// in the user's browser, and opening a running application's window from its tray icon.
// A newly opened window may be left behind the one in front; each answer says so.
#include "selfdrive/native_channel.h"
#include "selfdrive/tray.h"
#include "store/applog.h"
#include "text/text_case.h"

namespace vellora::selfdrive {
namespace {

namespace in = platform::input;

constexpr double LAUNCH_WAIT = 20.0;
constexpr double TRAY_PRESS_WAIT = 4.0;
constexpr double MENU_ALREADY_UP = 0.3;
constexpr double MENU_WAIT = 3.0;
constexpr double TRAY_WAIT = 10.0;

constexpr const char* WEB_ONLY =
    "Only a web address that starts with http:// or https:// can be opened in the browser.";
constexpr const char* NOT_AN_ADDRESS =
    "That web address holds spaces, quotes or control characters, or names no site, so it was not opened.";

// Why `url` may not go to the shell, or nothing when it may: the shell would start anything
// it is handed (a program's path, a share, another protocol's handler), and would read
// spaces and quotes as the end of the address, so only a whole web address with a site
// goes to it.
const char* address_refusal(std::string_view url) {
  std::size_t rest = 0;
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.size() > scheme.size() && ascii_lower(url.substr(0, scheme.size())) == scheme) rest = scheme.size();
  }
  if (rest == 0) return WEB_ONLY;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '`') return NOT_AN_ADDRESS;
  }
  std::string_view authority = url.substr(rest);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return NOT_AN_ADDRESS;
  // A bracketed host (IPv6) runs to its closing bracket; any other, to the port.
  const std::string_view host =
      authority.substr(0, authority.front() == '[' ? authority.find(']') + 1 : authority.find(':'));
  return host.empty() || host == "[]" ? NOT_AN_ADDRESS : nullptr;
}

class RealOpening final : public Opening {
 public:
  std::vector<WindowHandle> visible_windows() override { return selfdrive::visible_windows(); }
  Titles window_titles() override { return selfdrive::window_titles(); }
  void start(const std::string& path) override { selfdrive::start(path); }
  void open_address(const std::string& url) override { selfdrive::open_address(url); }
  std::optional<WindowHandle> wait_for_new_window(const std::vector<WindowHandle>& before, double timeout,
                                                  const PollCheck& check) override {
    return selfdrive::wait_for_new_window(before, timeout, 0.4, check);
  }
  std::optional<Shown> wait_for_shown_window(const Titles& before, WindowHandle was_front, double timeout,
                                             std::optional<unsigned long> ignore_pid, const PollCheck& check) override {
    return selfdrive::wait_for_shown_window(before, was_front, timeout, 0.4, ignore_pid, check);
  }
  std::optional<unsigned long> shell_pid() override { return selfdrive::shell_pid(); }
  void press(const std::string& label) override { selfdrive::press(label); }
  void ask_for_menu(const std::string& label) override { selfdrive::ask_for_menu(label); }
  std::optional<WindowHandle> wait_for_menu(std::optional<unsigned long> shell, double timeout,
                                            const PollCheck& check) override {
    return selfdrive::wait_for_menu(shell.value_or(0), timeout, 0.1, check);
  }
  std::vector<std::string> menu_items(WindowHandle menu) override { return selfdrive::menu_items(menu); }
  std::optional<std::string> opening_item(const std::vector<std::string>& names, const std::string& app) override {
    return selfdrive::opening_item(names, app);
  }
  void choose(WindowHandle menu, const std::string& name) override { selfdrive::choose(menu, name); }
};

// "but {where}. Windows refused it the foreground. ..."
std::string behind(WindowHandle shown) {
  const WindowHandle front = platform::foreground_window();
  const std::string title = front == platform::NO_WINDOW ? std::string() : platform::window_title(front);
  const std::string where =
      front != shown && !title.empty() ? title + " is still in front" : std::string("it did not come forward");
  return "but " + where +
         ". Windows refused it the foreground. Call list_targets and work on it by its own key, not as the window in "
         "front";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

Opening& desktop_opening() {
  static RealOpening opening;
  return opening;
}

ActionResult NativeChannel::launch(const std::string& path) {
  const std::vector<WindowHandle> before = opening_.visible_windows();
  try {
    opening_.start(path);
  } catch (const std::exception& e) {
    throw ChannelError(std::string("Windows would not start it: ") + e.what());
  }
  const std::optional<WindowHandle> window = opening_.wait_for_new_window(before, LAUNCH_WAIT, opening_check_);
  if (!window) return {std::nullopt, NO_EVIDENCE, "it was started, but no new window appeared in twenty seconds"};
  const std::string title = platform::window_title(*window);
  log_line("launch: " + path + " opened " + std::to_string(*window) + " '" + title + "'");
  return {true, MOVED, "opened " + title};
}

ActionResult NativeChannel::launch_url(const std::string& url) {
  if (const char* refusal = address_refusal(url)) throw ChannelError(refusal);
  const Opening::Titles titles = opening_.window_titles();
  const WindowHandle was_front = platform::foreground_window();
  try {
    opening_.open_address(url);
  } catch (const std::exception& e) {
    throw ChannelError(std::string("Windows would not open that address: ") + e.what());
  }
  const std::optional<Shown> shown =
      opening_.wait_for_shown_window(titles, was_front, LAUNCH_WAIT, std::nullopt, opening_check_);
  if (!shown) {
    return {std::nullopt, NO_EVIDENCE,
            "the address was handed to the browser, but no window came forward in twenty seconds"};
  }
  log_line("launch_url: shown " + std::to_string(shown->hwnd) + (shown->in_front ? ", in front" : ", behind"));
  std::string detail = "opened " + url + " in the browser";
  if (!shown->in_front) detail += ", " + behind(shown->hwnd);
  return {true, MOVED, detail};
}

ActionResult NativeChannel::opened(const Shown& shown, const std::string& how) {
  const std::string title = platform::window_title(shown.hwnd);
  log_line("open_from_tray: opened " + std::to_string(shown.hwnd) + " '" + title + "' " + how);
  std::string detail = "opened " + title + " " + how;
  if (!shown.in_front) detail += ", " + behind(shown.hwnd);
  return {true, MOVED, detail};
}

ActionResult NativeChannel::tray_miss(const std::string& label, const std::string& why) {
  log_line("open_from_tray: " + label + ": no window, " + why);
  return {std::nullopt, NO_EVIDENCE,
          "pressed the " + label + " tray icon, but no window came forward, " + why +
              ". Do not try again: tell the user, who can open it from the tray themselves"};
}

void NativeChannel::close_menu() {
  send_batch({key_event(in::VKEY_ESCAPE), key_event(in::VKEY_ESCAPE, 0, in::KEY_UP)});
}

ActionResult NativeChannel::open_from_tray(const std::string& label) {
  const std::optional<unsigned long> shell = opening_.shell_pid();
  const Opening::Titles titles = opening_.window_titles();
  const WindowHandle was_front = platform::foreground_window();
  try {
    opening_.press(label);
  } catch (const std::exception& e) {
    throw ChannelError(e.what());
  }
  if (auto shown = opening_.wait_for_shown_window(titles, was_front, TRAY_PRESS_WAIT, shell, opening_check_)) {
    return opened(*shown, "from its tray icon");
  }
  std::optional<WindowHandle> menu = opening_.wait_for_menu(shell, MENU_ALREADY_UP, opening_check_);
  if (!menu) {
    try {
      opening_.ask_for_menu(label);
    } catch (const std::exception& e) {
      return tray_miss(label, std::string("and its menu could not be asked for: ") + e.what());
    }
    menu = opening_.wait_for_menu(shell, MENU_WAIT, opening_check_);
    if (!menu) return tray_miss(label, "and it put up no menu either");
  }
  std::vector<std::string> items;
  try {
    items = opening_.menu_items(*menu);
  } catch (const std::exception&) {
    items.clear();
  }
  const std::optional<std::string> item = opening_.opening_item(items, label);
  if (!item) {
    close_menu();
    return tray_miss(label, "and its tray menu has no Open or Show item. It offers: " +
                                (items.empty() ? std::string("nothing that could be read") : joined(items)));
  }
  try {
    opening_.choose(*menu, *item);
  } catch (const std::exception& e) {
    close_menu();
    return tray_miss(label, "and " + *item + " in its tray menu could not be chosen: " + e.what());
  }
  if (auto shown = opening_.wait_for_shown_window(titles, was_front, TRAY_WAIT, shell, opening_check_)) {
    return opened(*shown, "through " + *item + " in its tray menu");
  }
  return tray_miss(label, "and choosing " + *item + " in its tray menu brought none forward either");
}

}  // namespace vellora::selfdrive
