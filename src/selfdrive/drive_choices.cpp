#include "selfdrive/drive_choices.h"

#include <utility>

namespace vellora::selfdrive {

std::string key_list() {
  static const std::array<std::pair<const char*, const char*>, 5> keys{{
      {"control, windows, shift, enter", "carries on"},
      {"control, windows, shift, S", "skips the step"},
      {"control, windows, shift, Q", "stops the drive"},
      {"control, windows, shift, T", "takes over, to tell Claude what to do instead"},
      {"control, windows, shift, R", "repeats what was said"},
  }};
  std::string text;
  for (const auto& [chord, effect] : keys) {
    std::string sentence = std::string(chord) + " " + effect + ".";
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    if (!text.empty()) text += " ";
    text += sentence;
  }
  return text;
}

}  // namespace vellora::selfdrive
