#include "text/windows_paths.h"

#include <filesystem>

#include "text/text_units.h"

namespace vellora {

namespace {

bool sep(char c) { return c == '\\' || c == '/'; }

std::string join(const PathParts& p) {
  std::string out = p.drive;
  if (p.rooted) out += '\\';
  for (std::size_t i = 0; i < p.names.size(); ++i) {
    if (i) out += '\\';
    out += p.names[i];
  }
  return out;
}

}  // namespace

PathParts path_parts(std::string_view path) {
  PathParts parts;
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.drive = std::string(path.substr(0, 2));
    i = 2;
  } else if (path.size() >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2])) {
    // \\server\share
    std::size_t j = 2;
    while (j < path.size() && !sep(path[j])) ++j;
    if (j < path.size()) {
      ++j;
      while (j < path.size() && !sep(path[j])) ++j;
    }
    parts.drive = std::string(path.substr(0, j));
    for (char& c : parts.drive)
      if (c == '/') c = '\\';
    parts.rooted = true;
    i = j;
  }
  if (i < path.size() && sep(path[i])) parts.rooted = true;
  while (i < path.size()) {
    while (i < path.size() && sep(path[i])) ++i;
    const std::size_t from = i;
    while (i < path.size() && !sep(path[i])) ++i;
    const std::string_view name = path.substr(from, i - from);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!parts.names.empty() && parts.names.back() != "..")
        parts.names.pop_back();
      else if (!parts.rooted)
        parts.names.emplace_back("..");
      continue;
    }
    parts.names.emplace_back(name);
  }
  return parts;
}

bool is_absolute_path(std::string_view path) {
  const PathParts p = path_parts(path);
  return !p.drive.empty() && p.rooted;
}

std::string normalise_path(std::string_view path) {
  const std::string out = join(path_parts(path));
  return out.empty() ? "." : out;
}

std::string absolute_path(std::string_view path, std::string_view base) {
  const PathParts p = path_parts(path);
  if (!p.drive.empty() && p.rooted) return join(p);
  std::string folder(base);
  if (!is_absolute_path(folder)) {
    // The base itself is relative: take it from the process's current folder.
    std::error_code ec;
    const std::u8string cwd = std::filesystem::current_path(ec).u8string();
    folder = std::string(cwd.begin(), cwd.end()) + "\\" + folder;
  }
  const PathParts b = path_parts(folder);
  if (p.rooted) return join(PathParts{b.drive, true, p.names});
  return normalise_path(folder + "\\" + std::string(path.substr(p.drive.size())));
}

std::optional<std::string> relative_inside(std::string_view path, std::string_view folder) {
  const std::string base = absolute_path(folder, folder);
  const PathParts f = path_parts(base);
  const PathParts p = path_parts(absolute_path(path, base));
  if (!chat::equal_folded(f.drive, p.drive) || p.names.size() <= f.names.size()) return std::nullopt;
  for (std::size_t i = 0; i < f.names.size(); ++i)
    if (!chat::equal_folded(f.names[i], p.names[i])) return std::nullopt;
  std::string out;
  for (std::size_t i = f.names.size(); i < p.names.size(); ++i) {
    if (!out.empty()) out += '\\';
    out += p.names[i];
  }
  return out;
}

std::string last_name(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !sep(path[i - 1]) && !(i == 2 && path[1] == ':')) --i;
  return std::string(path.substr(i));
}

}  // namespace vellora
