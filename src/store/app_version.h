// The program's version line and whether this is an installed copy (with a build stamp)
// or a development copy run from a source checkout.
#pragma once
#include <optional>
#include <string>

namespace vellora {

// The build stamp an installed copy carries (build_info.json beside the executable).
struct BuildStamp {
  std::optional<std::string> build_date;  // "30th October 2026"
  std::optional<std::string> git_hash;    // seven characters
};

// The stamp, or nothing in a development copy.
std::optional<BuildStamp> read_build_stamp();
// Whether this is the packaged program as its installer put it on disk.
bool is_installed_copy();
// The version line of the About dialog.
std::string about_text();
// The line for a given stamp and, when the stamp has no date, git's answer (nothing when
// git gave none).
std::string about_text_for(const std::optional<BuildStamp>& stamp, const std::optional<std::string>& revision);

}  // namespace vellora
