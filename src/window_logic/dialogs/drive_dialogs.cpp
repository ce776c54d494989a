#include "window_logic/dialogs/drive_dialogs.h"

#include <exception>
#include <typeinfo>

#include "store/applog.h"
#include "text/text_trim.h"

namespace vellora::drive_dialogs {

std::string take_over_label(const std::string& prompt) {
  return prompt +
         " Enter sends it and the run carries on. Shift+Enter starts a new line. Leave it empty to carry on with no "
         "instruction.";
}

std::string correction_of(const std::string& typed) { return trim_white_space(typed); }

std::string one_line(const std::string& text) {
  std::string line;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(at, end - at);
    if (!part.empty() && part.back() == '\r') part.pop_back();
    if (!line.empty()) line += " / ";
    line += part;
    at = end + 1;
  }
  return line;
}

PauseAnswer::PauseAnswer(std::function<void(const std::string&)> choose) : choose_(std::move(choose)) {}

bool PauseAnswer::answer(const std::string& answer) {
  if (chosen_) return false;
  chosen_ = true;
  log_line("pause window: chose " + answer);
  if (!choose_) return true;
  try {
    choose_(answer);
  } catch (const std::exception& error) {
    log_line(std::string("pause window: choice failed: ") + typeid(error).name() + ": " + error.what());
  }
  return true;
}

}  // namespace vellora::drive_dialogs
