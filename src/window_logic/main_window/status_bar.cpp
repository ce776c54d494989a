#include "window_logic/main_window/status_bar.h"

#include <algorithm>
#include <cmath>

#include "text/text_trim.h"

namespace vellora {

std::string folder_name(const std::string& folder) {
  std::string name = folder;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string::npos && cut + 1 < name.size()) return name.substr(cut + 1);
  // No separator left means either a plain name or a drive root such as "C:\" whose
  // separator was just stripped: the root is named in full.
  if (cut == std::string::npos && name != folder) return folder;
  return name.empty() ? folder : name;
}

std::string elapsed_text(std::optional<long> seconds) {
  if (!seconds) return {};
  const long bucket = std::max(0L, *seconds) / ELAPSED_EVERY;
  if (bucket == 0) return "Under " + std::to_string(ELAPSED_EVERY) + " seconds";
  const long total = bucket * ELAPSED_EVERY;
  const long minutes = total / 60;
  const long rest = total % 60;
  if (minutes == 0) return std::to_string(rest) + " seconds";
  std::string out = minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
  if (rest) out += " " + std::to_string(rest) + " seconds";
  return out;
}

std::optional<std::string> ElapsedField::update(std::optional<long> seconds) {
  const std::optional<long> bucket =
      seconds ? std::optional<long>(std::max(0L, *seconds) / ELAPSED_EVERY) : std::nullopt;
  if (bucket == bucket_) return std::nullopt;
  bucket_ = bucket;
  return elapsed_text(seconds);
}

std::string window_title(const std::string& prefix, const std::string& role, int instance, const std::string& cwd,
                         bool remote_control_on, bool show_path) {
  const std::string folder = folder_name(cwd);
  std::string title;
  if (role == "launcher") {
    title = prefix + " Project Launcher. " + folder;
  } else if (role == "assistant") {
    title = prefix + " Assistant";
  } else {
    title = prefix + " Project " + std::to_string(instance) + ". " + folder;
    if (remote_control_on) title += ". Remote Control on";
  }
  if (show_path) title += ". " + cwd;
  return title;
}

std::string status_bar_reading(const std::vector<std::string>& fields) {
  std::string text;
  for (const auto& field : fields) {
    const std::string shown = trim_white_space(field);
    if (shown.empty()) continue;
    if (!text.empty()) text += ". ";
    text += shown;
  }
  return text.empty() ? "The status bar is empty." : text + ".";
}

std::string usage_answer(std::optional<double> context_percent, const std::optional<plan_usage::Snapshot>& plan,
                         std::optional<double> now) {
  std::string text;
  if (context_percent && std::isfinite(*context_percent)) {
    text = "Context: " + std::to_string(static_cast<long long>(std::nearbyint(*context_percent))) + " percent full.";
  }
  const std::string rest = plan ? plan_usage::describe(*plan, now)
                                : "Plan usage arrives with Claude's first reply in this window. The usage page is "
                                  "in the Claude menu.";
  return text.empty() ? rest : text + " " + rest;
}

std::vector<int> status_widths(int total, const std::vector<int>& fixed, int least) {
  total = std::max(total, 0);
  long long sum = 0;
  for (int w : fixed) sum += std::max(w, 0);
  std::vector<int> widths{0};
  if (total - sum >= least || sum == 0) {
    widths[0] = static_cast<int>(std::max<long long>(total - sum, 0));
    for (int w : fixed) widths.push_back(std::max(w, 0));
    return widths;
  }
  const int state = std::min(least, total);
  const long long room = total - state;
  long long given = 0;
  for (int w : fixed) {
    const int share = static_cast<int>(std::max(w, 0) * room / sum);
    widths.push_back(share);
    given += share;
  }
  // What rounding down left over goes to the state field.
  widths[0] = static_cast<int>(total - given);
  return widths;
}

}  // namespace vellora
