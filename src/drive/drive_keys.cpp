#include "drive/drive_keys.h"

#include "text/text_trim.h"

namespace vellora::selfdrive {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string key_list() {
  std::string list;
  for (const DriveKey& key : DRIVE_KEYS) {
    if (!list.empty()) list += ' ';
    std::string sentence(key.spoken);
    if (!sentence.empty()) sentence[0] = upper(sentence[0]);
    list += sentence + " " + std::string(key.action) + ".";
  }
  return list;
}

std::string written_chord(std::string_view spoken) {
  std::string written;
  std::size_t at = 0;
  while (at <= spoken.size()) {
    std::size_t comma = spoken.find(',', at);
    if (comma == std::string_view::npos) comma = spoken.size();
    std::string part = trim_white_space(spoken.substr(at, comma - at));
    if (part.size() > 1) part[0] = upper(part[0]);
    if (!written.empty()) written += '+';
    written += part;
    at = comma + 1;
  }
  return written;
}

}  // namespace vellora::selfdrive
