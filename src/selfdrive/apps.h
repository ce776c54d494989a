// Finding and starting applications by the name a person would say: the Start Menu's
// shortcuts and the shell's Apps folder indexed, names folded (accents, punctuation, case)
// and scored on words weighted by rarity with letter likeness as the fall-back; starting
// the chosen one; the default browser's name; a program's own name; the visible windows,
// and the waits that tell which window a launch, a link or a tray icon brought up.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::selfdrive {

// A candidate found for a name: its label, path (a shortcut's full path, an Apps-folder
// parsing name, or a program's full path) and score from 0 to 1.
struct AppMatch {
  std::string label;
  std::string path;
  double score = 0;
  bool operator==(const AppMatch&) const = default;
};

// A window a running program put up, and whether it became the foreground window.
struct Shown {
  platform::WindowHandle hwnd = platform::NO_WINDOW;
  bool in_front = false;
  bool operator==(const Shown&) const = default;
};

// Text normalised for matching: Ø and ø to O and o, compatibility decomposition with the
// combining marks dropped, lower case, every run of characters other than a-z, 0-9 and the
// space made one space, the ends trimmed.
std::string fold(const std::string& text);

// The similarity ratio of two texts: twice the matching characters over both lengths, the
// matches found longest block first (Ratcliff and Obershelp).
double likeness(const std::u32string& a, const std::u32string& b);

// The most characters of a name that are scored; the rest is left out.
inline constexpr std::size_t MAX_NAME_CHARS = 300;

// Scores every label against `name` (its first MAX_NAME_CHARS characters) with word weights
// over all the labels; the scores in label order.
std::vector<double> scores(const std::string& name, const std::vector<std::string>& labels);

// The installed applications that might be `name`, best first, at most `limit`; a folded
// label equal to the folded name answers that one alone; a name matching no label but
// found as a program in an absolute folder of PATH answers that program (score 1).
std::vector<AppMatch> find(const std::string& name, int limit = 5);

// Starts a shortcut or executable with its default verb, or, when `path` is not an
// existing file, the Store app with that id. Raises std::runtime_error with the system's
// refusal.
void start(const std::string& path);

// Hands a web address to the shell for the user's default browser; raises on refusal.
void open_address(const std::string& url);

// The program of an open command: up to the closing quote of a quoted start, else up to
// the first space.
std::string command_program(const std::string& command);

// The name of the browser a link opens in, or nothing when it cannot be read.
std::optional<std::string> default_browser();

// What a program calls itself: its file description, else its file name without extension.
std::string app_name(const std::string& path);

// Every on-screen top-level window that has a title, handle to title, in enumeration
// order (as pairs, to keep the order).
std::vector<std::pair<platform::WindowHandle, std::string>> window_titles();
// The handles of the same windows.
std::vector<platform::WindowHandle> visible_windows();

// Called at each poll of a wait: raises to end it (the run was stopped), and may hold the
// wait while the run is paused; the time it holds does not count toward the wait's limit.
using PollCheck = std::function<void()>;

// Runs `check` (when there is one) and moves `start` on by the time it held, so that a
// wait measured from `start` leaves that time out.
void poll_check(const PollCheck& check, std::chrono::steady_clock::time_point& start);

// Waits for the window a running program showed after an action: the foreground window
// when it is new or retitled, else a window not in `before` or retitled since; windows of
// `ignore_pid` never count. Nothing after `timeout` seconds.
std::optional<Shown> wait_for_shown_window(const std::vector<std::pair<platform::WindowHandle, std::string>>& before,
                                           platform::WindowHandle was_front, double timeout = 20, double poll = 0.4,
                                           std::optional<unsigned long> ignore_pid = std::nullopt,
                                           const PollCheck& check = nullptr);

// Waits for a visible titled window whose handle is not in `before`; nothing after `timeout`.
std::optional<platform::WindowHandle> wait_for_new_window(const std::vector<platform::WindowHandle>& before,
                                                          double timeout = 20, double poll = 0.4,
                                                          const PollCheck& check = nullptr);

}  // namespace vellora::selfdrive
