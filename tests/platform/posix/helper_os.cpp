// What the test helper does differently on Linux.
#include <cstdio>
#include <filesystem>
#include <string>

void use_binary_stdio() {}

std::string os_handle_of(std::FILE*) { return "-"; }

// How many descriptors this process has open, less the pidfd it holds on its test program
// (opened here, never inherited).
std::string inherited_report(const std::string&) {
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
       ++it) {
    std::error_code ec;
    if (std::filesystem::read_symlink(it->path(), ec).string() != "anon_inode:[pidfd]") ++count;
  }
  return std::to_string(count - 1);  // less the iterator's own descriptor
}
