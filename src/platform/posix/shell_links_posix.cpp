// Linux: the desktop shortcut is a freedesktop link entry (a .desktop file of type Link) in
// the user's desktop folder, and a pin is a line of the GTK bookmarks file that file
// managers show in their sidebar.
#include "platform/shell_links.h"

#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder_path.h"

namespace vellora::platform {

namespace fs = std::filesystem;

namespace {

std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The path of a file:// address, or nothing for any other address.
std::optional<std::string> uri_path(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.rfind(scheme, 0) != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

fs::path bookmarks_file() {
  auto config = env_var("XDG_CONFIG_HOME");
  const fs::path base =
      config && !config->empty() && config->front() == '/' ? fs::path(*config) : fs::path(home_folder()) / ".config";
  return base / "gtk-3.0" / "bookmarks";
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::error_code error;
  if (auto text = read_file(path_string(file), error)) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

ShellError write_lines(const fs::path& file, const std::vector<std::string>& lines) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  error = write_file_atomic(path_string(file), text, ".bookmarks.", ".tmp");
  if (error) return error.message();
  return std::nullopt;
}

// A bookmark line is the address, optionally followed by a space and a label.
std::optional<std::string> bookmark_path(const std::string& line) { return uri_path(line.substr(0, line.find(' '))); }

}  // namespace

ShellScope::ShellScope() = default;
ShellScope::~ShellScope() = default;

std::optional<std::string> desktop_folder(std::string& error) {
  const std::string home = home_folder();
  if (home.empty()) {
    error = "the home folder is not known";
    return std::nullopt;
  }
  const fs::path desktop = fs::path(home) / "Desktop";
  std::error_code failed;
  fs::create_directories(desktop, failed);
  if (failed) {
    error = failed.message();
    return std::nullopt;
  }
  return path_string(desktop);
}

std::string shortcut_file_name(const std::string& name) { return name + ".desktop"; }

ShellError write_shortcut(const std::string& path, const std::string& target, const std::string& description) {
  const std::string entry = "[Desktop Entry]\nType=Link\nName=" + fs::path(target).filename().string() +
                            "\nComment=" + description + "\nIcon=folder\nURL=" + file_uri(target) + "\n";
  if (auto error = write_file_atomic(path, entry, ".shortcut.", ".tmp")) return error.message();
  std::error_code failed;
  fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add, failed);  // trusted by the desktop
  return std::nullopt;
}

std::optional<std::string> shortcut_target(const std::string& path, std::string& error) {
  std::error_code failed;
  auto text = read_file(path, failed);
  if (!text) {
    error = failed ? failed.message() : "the shortcut could not be read";
    return std::nullopt;
  }
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("URL=", 0) == 0) {
      if (auto target = uri_path(line.substr(4))) return target;
    }
  }
  error = "the shortcut names no folder";
  return std::nullopt;
}

ShellError delete_shortcut(const std::string& path) {
  std::error_code error;
  if (!fs::remove(path, error) && error) return error.message();
  return std::nullopt;
}

PinOutcome pin_folder(const std::string& folder, std::string& error) {
  std::error_code failed;
  if (!fs::is_directory(folder, failed)) return PinOutcome::not_found;
  const fs::path file = bookmarks_file();
  std::vector<std::string> lines = lines_of(file);
  const std::string wanted = normal_folder_path(folder);
  for (const auto& line : lines) {
    auto path = bookmark_path(line);
    if (path && normal_folder_path(*path) == wanted) return PinOutcome::pinned;
  }
  lines.push_back(file_uri(wanted));
  if (auto written = write_lines(file, lines)) {
    error = *written;
    return PinOutcome::failed;
  }
  return PinOutcome::pinned;
}

void unpin_folder(const std::string& folder) {
  const fs::path file = bookmarks_file();
  std::vector<std::string> lines = lines_of(file);
  const std::string wanted = normal_folder_path(folder);
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    auto path = bookmark_path(*it);
    if (path && normal_folder_path(*path) == wanted) {
      lines.erase(it);
      write_lines(file, lines);
      return;
    }
  }
}

}  // namespace vellora::platform
