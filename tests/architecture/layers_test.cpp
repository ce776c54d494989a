// The layers of the source: every `#include` of a file in src/ names a header of its own
// folder, of a folder that cmake/layers.txt lets it include, or of a library outside the
// source. Only ui/ (and the entry) use wxWidgets; only the Windows halves of platform/ and
// ui/ use <windows.h>. Only the workers (platform/workers) start a thread.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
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
std::map<std::string, std::set<std::string>> read_table(const fs::path& root, std::vector<std::string>& order) {
  std::map<std::string, std::set<std::string>> table;
  std::ifstream in(root / "cmake" / "layers.txt");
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

std::vector<Include> includes_in_source(const fs::path& src) {
  std::vector<Include> out;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string file = fs::relative(entry.path(), src).generic_string();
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

// Where a quoted include lands below src/, searched as the compiler searches: beside the
// including file first, then from src/. Nothing for a header outside the source; a path
// that climbs out of src/ is answered as it stands, so the rule check names it.
std::optional<std::string> resolve(const fs::path& src, const Include& inc) {
  const fs::path beside = (fs::path(inc.file).parent_path() / inc.header).lexically_normal();
  if (fs::exists(src / beside)) return beside.generic_string();
  const fs::path from_root = fs::path(inc.header).lexically_normal();
  if (fs::exists(src / from_root)) return from_root.generic_string();
  return std::nullopt;
}

struct Verdict {
  std::vector<std::string> wrong;
  int local = 0;  // includes of the source's own headers
};

// Every include of the tree at root checked against its cmake/layers.txt.
Verdict check_includes(const fs::path& root) {
  std::vector<std::string> order;
  const auto table = read_table(root, order);
  Verdict v;
  for (const auto& inc : includes_in_source(root / "src")) {
    const std::string from = folder_of(fs::path(inc.file));
    const std::string where =
        inc.file + ":" + std::to_string(inc.line) + " includes " + inc.header + (inc.header[0] == '<' ? ">" : "");
    if (inc.header[0] == '<') {
      const std::string system = inc.header.substr(1);
      const bool toolkit = system.rfind("wx/", 0) == 0;
      const bool windows = system == "windows.h" || system.rfind("uiautomation", 0) == 0;
      const bool ui_side = from == "ui" || from == "top";
      const bool windows_side = inc.file.rfind("platform/win32/", 0) == 0 || inc.file.rfind("ui/win32/", 0) == 0;
      if (toolkit && !ui_side) v.wrong.push_back(where + " (only ui/ uses the toolkit)");
      if (windows && !windows_side) v.wrong.push_back(where + " (only the Windows halves use <windows.h>)");
      continue;
    }
    const auto target = resolve(root / "src", inc);
    if (!target) continue;  // a header outside the source
    ++v.local;
    if (target->rfind("..", 0) == 0) {
      v.wrong.push_back(where + " (outside src/)");
      continue;
    }
    const std::string to = folder_of(fs::path(*target));
    if (to == from) continue;
    if (!table.count(from) || !table.at(from).count(to)) v.wrong.push_back(where + " (" + from + " -> " + to + ")");
  }
  return v;
}

// Every place in the tree below src/ that makes or lets go of a thread of its own, other
// than the workers themselves: a std::thread or std::jthread made or held, or a detach.
std::vector<std::string> threads_outside_workers(const fs::path& src) {
  std::vector<std::string> out;
  const std::regex thread(R"(\bstd::j?thread\b(?!::)|\.detach\s*\()");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    if (file.rfind("platform/workers.", 0) == 0) continue;
    std::ifstream in(entry.path());
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
      ++n;
      const auto code = text.substr(0, text.find("//"));
      if (std::regex_search(code, thread)) out.push_back(file + ":" + std::to_string(n));
    }
  }
  return out;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

TEST(Layers, TheTableIsOrderedAndEveryFolderIsInIt) {
  std::vector<std::string> order;
  const auto table = read_table(SOURCE, order);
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
  const Verdict v = check_includes(SOURCE);
  EXPECT_GT(v.local, 100);  // the source was read
  std::string list;
  for (const auto& w : v.wrong) list += "\n  " + w;
  EXPECT_TRUE(v.wrong.empty()) << v.wrong.size() << " includes the layers do not allow:" << list;
}

// The check itself, on a small tree: includes by the folder's path and relative ones are
// held to the same rule, wherever the relative path leads.
TEST(Layers, RelativeIncludesAreResolvedAndHeldToTheTable) {
  const fs::path root = fs::temp_directory_path() / ("vellora_layers_" + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  write_file(root / "cmake" / "layers.txt", "low:\nhigh: low\n");
  write_file(root / "cmake" / "x.h", "#pragma once\n");
  write_file(root / "src" / "low" / "base.h", "#pragma once\n");
  write_file(root / "src" / "low" / "same.h", "#pragma once\n");
  write_file(root / "src" / "high" / "top.h", "#pragma once\n");
  write_file(root / "src" / "high" / "ok.cpp",
             "#include \"low/base.h\"\n#include \"../low/base.h\"\n#include \"top.h\"\n#include <vector>\n");
  write_file(
      root / "src" / "low" / "bad.cpp",
      "#include \"same.h\"\n#include \"../high/top.h\"\n#include \"high/top.h\"\n#include \"../../cmake/x.h\"\n");
  const Verdict v = check_includes(root);
  fs::remove_all(root);
  EXPECT_EQ(v.local, 7);
  ASSERT_EQ(v.wrong.size(), 3u) << ::testing::PrintToString(v.wrong);
  EXPECT_EQ(v.wrong[0], "low/bad.cpp:2 includes ../high/top.h (low -> high)");
  EXPECT_EQ(v.wrong[1], "low/bad.cpp:3 includes high/top.h (low -> high)");
  EXPECT_EQ(v.wrong[2], "low/bad.cpp:4 includes ../../cmake/x.h (outside src/)");
}

TEST(Layers, OnlyTheWorkersStartThreads) {
  const auto found = threads_outside_workers(SOURCE / "src");
  EXPECT_TRUE(found.empty()) << "threads started outside platform/workers:" << ::testing::PrintToString(found);

  // The check itself: what it takes for a thread of one's own, and what it leaves.
  const fs::path root = fs::temp_directory_path() / ("vellora_threads_" + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  write_file(root / "src" / "platform" / "workers.cpp", "std::thread t(run);\n");
  write_file(root / "src" / "low" / "a.cpp",
             "std::thread t(run);\n"
             "auto j = std::jthread([] {});\n"
             "other.detach();\n"
             "std::thread::id owner;\n"
             "auto n = std::thread::hardware_concurrency();\n"
             "std::this_thread::yield();\n"
             "// std::thread in a comment\n");
  const auto seen = threads_outside_workers(root / "src");
  fs::remove_all(root);
  EXPECT_EQ(seen, (std::vector<std::string>{"low/a.cpp:1", "low/a.cpp:2", "low/a.cpp:3"}));
}
