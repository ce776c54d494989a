// Windows paths as text: drives, normalising, absolute and relative forms, compared the
// way Windows compares them (without regard to case or separator form). Pure string
// work, the same in both builds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

struct PathParts {
  std::string drive;  // "C:" or "\\server\share", as written; empty when none
  bool rooted = false;
  std::vector<std::string> names;  // the components after the root, "." and ".." resolved
};

// The parts of `path`; "/" and "\" both separate.
PathParts path_parts(std::string_view path);

// Whether `path` has both a drive (or share) and a root, or is a share.
bool is_absolute_path(std::string_view path);

// `path` normalised: backslashes, no doubled separators, "." and ".." resolved; "." for
// an empty result.
std::string normalise_path(std::string_view path);

// `path` made absolute against the folder `base` (itself absolute) and normalised.
std::string absolute_path(std::string_view path, std::string_view base);

// `path`'s form relative to `folder` when it lies inside it (and is not the folder
// itself), both taken absolute; otherwise nothing. Different drives are never inside.
std::optional<std::string> relative_inside(std::string_view path, std::string_view folder);

// The last name of `path` ("" for a path ending in a separator).
std::string last_name(std::string_view path);

}  // namespace vellora
