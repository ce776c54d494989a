// The layers of the source: every `#include` of a file in src/ names a header of its own
// folder, of a folder that cmake/layers.txt lets it include, or of a library outside the
// source. Only ui/ (and the entry) use wxWidgets; only the Windows halves of platform/ and
// ui/ use <windows.h>.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE = SOURCE_ROOT;

// folder -> the folders it may include
std::map<std::string, std::set<std::string>> read_table(std::vector<std::string>& order) {
  std::map<std::string, std::set<std::string>> table;
  std::ifstream in(SOURCE / "cmake" / "layers.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string folder = line.substr(0, colon);
    std::istringstream rest(line.substr(colon + 1));
    std::string allowed;
    table[folder];
    order.push_back(folder);
    while (rest >> allowed) table[folder].insert(allowed);
  }
  return table;
}

// The folder of a path below src/: its first part, or "top" for the files at the top.
std::string folder_of(const fs::path& relative) {
  auto it = relative.begin();
  const std::string first = it->string();
  return ++it == relative.end() ? "top" : first;
}

struct Include {
  std::string file;  // below src/
  std::string header;
  int line;
};

std::vector<Include> includes_in_source() {
  std::vector<Include> out;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  for (const auto& entry : fs::recursive_directory_iterator(SOURCE / "src")) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string file = fs::relative(entry.path(), SOURCE / "src").generic_string();
    std::ifstream in(entry.path());
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
      ++n;
      std::smatch m;
      if (std::regex_search(text, m, include)) out.push_back({file, (m[1] == "<" ? "<" : "") + m[2].str(), n});
    }
  }
  return out;
}

}  // namespace

TEST(Layers, TheTableIsOrderedAndEveryFolderIsInIt) {
  std::vector<std::string> order;
  const auto table = read_table(order);
  ASSERT_FALSE(table.empty()) << "cmake/layers.txt was not found below " << SOURCE;
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const auto& allowed : table.at(order[i])) {
      const auto at = std::find(order.begin(), order.end(), allowed);
      ASSERT_NE(at, order.end()) << order[i] << " names " << allowed << ", which the table lacks";
      EXPECT_LT(at - order.begin(), static_cast<long>(i)) << order[i] << " may include " << allowed << ", above it";
    }
  }
  for (const auto& entry : fs::directory_iterator(SOURCE / "src")) {
    if (entry.is_directory()) {
      EXPECT_TRUE(table.count(entry.path().filename().string())) << entry.path();
    }
  }
}

TEST(Layers, EveryIncludePointsDownTheTable) {
  std::vector<std::string> order;
  const auto table = read_table(order);
  ASSERT_FALSE(table.empty());
  std::vector<std::string> wrong;
  int local = 0;
  for (const auto& inc : includes_in_source()) {
    const std::string from = folder_of(fs::path(inc.file));
    const std::string where =
        inc.file + ":" + std::to_string(inc.line) + " includes " + inc.header + (inc.header[0] == '<' ? ">" : "");
    if (inc.header[0] == '<') {
      const std::string system = inc.header.substr(1);
      const bool toolkit = system.rfind("wx/", 0) == 0;
      const bool windows = system == "windows.h" || system.rfind("uiautomation", 0) == 0;
      const bool ui_side = from == "ui" || from == "top";
      const bool windows_side = inc.file.rfind("platform/win32/", 0) == 0 || inc.file.rfind("ui/win32/", 0) == 0;
      if (toolkit && !ui_side) wrong.push_back(where + " (only ui/ uses the toolkit)");
      if (windows && !windows_side) wrong.push_back(where + " (only the Windows halves use <windows.h>)");
      continue;
    }
    if (!fs::exists(SOURCE / "src" / inc.header)) continue;  // a header outside the source
    ++local;
    const std::string to = folder_of(fs::path(inc.header));
    if (to == from) continue;
    if (!table.count(from) || !table.at(from).count(to)) wrong.push_back(where + " (" + from + " -> " + to + ")");
  }
  EXPECT_GT(local, 100);  // the source was read
  std::string list;
  for (const auto& w : wrong) list += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " includes the layers do not allow:" << list;
}
