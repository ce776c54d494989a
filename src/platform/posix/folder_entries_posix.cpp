#include "platform/folder_entries.h"

#include <dirent.h>
#include <sys/stat.h>

namespace vellora::platform {

std::optional<std::vector<std::string>> real_subfolders(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // lstat: a link to a folder is a link, not a folder.
    if (is_real_folder(folder + "/" + name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool is_real_folder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool anything_at(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace vellora::platform
