// Linux stand-in for sound playback: records what would play.
#include "platform/sound_output.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace vellora::platform {

SoundOutput& system_sound_output() {
  static RecordingSoundOutput output;
  return output;
}

std::optional<std::string> cue_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  const uid_t uid = ::getuid();
  std::string dir = base + "/vellora-" + std::to_string(uid);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat: a link planted under this name by someone else is refused, not followed.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
    return std::nullopt;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

}  // namespace vellora::platform
