// The words of the window's status bar and title: the elapsed field, the status bar read
// aloud, the spoken usage answer, and the window title by role.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversation/plan_usage.h"

namespace vellora {

// Seconds per step of the elapsed field.
inline constexpr long ELAPSED_EVERY = 30;
// How long the Usage command waits for Claude Code's context figure before speaking.
inline constexpr int CONTEXT_WAIT_MS = 2000;
// The token of context-usage requests made for the status bar.
inline constexpr const char* CONTEXT_FOR_STATUS = "status bar";

// The user's Claude account usage page and the page about supporting the program.
inline constexpr const char* USAGE_URL = "https://claude.ai/settings/usage";
inline constexpr const char* SUPPORT_URL = "https://vellora.app/support";

// The last part of a folder path, separators at its end ignored; the whole path when it has
// no last part (a drive root such as "D:\").
std::string folder_name(const std::string& folder);

// The elapsed field's words for whole seconds of a wait, by 30-second periods: empty for
// nothing, "Under 30 seconds", "30 seconds", "1 minute", "1 minute 30 seconds", ...
std::string elapsed_text(std::optional<long> seconds);

// The elapsed field, written only when a new 30-second period begins.
class ElapsedField {
 public:
  // The text to write for a wait of `seconds` (nothing: no wait), or nothing when the field
  // already shows this period (it starts empty).
  std::optional<std::string> update(std::optional<long> seconds);

 private:
  std::optional<long> bucket_;
};

// The window title: "{prefix} Project {n}. {folder}" (". Remote Control on" while hosting),
// "{prefix} Project Launcher. {folder}" or "{prefix} Assistant"; ". {cwd}" follows when the
// path is to be shown.
std::string window_title(const std::string& prefix, const std::string& role, int instance, const std::string& cwd,
                         bool remote_control_on, bool show_path);

// The status bar read aloud from the texts its fields show: the non-empty ones, trimmed,
// joined by ". " and ended with "."; "The status bar is empty." when none has text.
std::string status_bar_reading(const std::vector<std::string>& fields);

// The least width the state field ("Ready", "Working") is given when the bar is narrow.
inline constexpr int STATE_FIELD_LEAST = 120;

// The widths of the status bar's five fields for a bar `total` wide: the state field takes
// what the other four (`fixed`, in order) leave, and where that is less than `least` they
// shrink in proportion to leave it `least` (or the whole bar, when narrower). The first
// width answered is the state field's.
std::vector<int> status_widths(int total, const std::vector<int>& fixed, int least);

// The Usage command's answer: the context fill when a figure came, then the plan usage in
// words, or where it will come from while no snapshot is known.
std::string usage_answer(std::optional<double> context_percent, const std::optional<plan_usage::Snapshot>& plan,
                         std::optional<double> now = std::nullopt);

}  // namespace vellora
