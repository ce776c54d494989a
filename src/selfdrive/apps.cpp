#include "selfdrive/apps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/app_index.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "selfdrive/window_tests.h"
#include "text/text_case.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

namespace fs = std::filesystem;

constexpr double LIKENESS_FLOOR = 0.75;

const char* const NEVER_OFFERED[] = {"uninstall", "readme",  "release notes", "documentation", "website",    "help",
                                     "support",   "licence", "license",       "changelog",     "user guide", "manual"};

bool combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool never_offered(const std::string& label) {
  const std::string lower = lower_text(label);
  for (const char* word : NEVER_OFFERED) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> words_of(const std::string& folded) {
  std::vector<std::string> words;
  std::string word;
  for (char c : folded + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The longest common block of a[alo, ahi) and b[blo, bhi): (i, j, size), the earliest.
std::tuple<std::size_t, std::size_t, std::size_t> longest(const std::u32string& a, const std::u32string& b,
                                                          std::size_t alo, std::size_t ahi, std::size_t blo,
                                                          std::size_t bhi) {
  std::size_t best_i = alo, best_j = blo, best = 0;
  // run[j + 1]: the length of the common block ending at a[i - 1] and b[j].
  std::vector<std::size_t> run(b.size() + 1, 0);
  for (std::size_t i = alo; i < ahi; ++i) {
    std::vector<std::size_t> next(b.size() + 1, 0);
    for (std::size_t j = blo; j < bhi; ++j) {
      if (a[i] != b[j]) continue;
      const std::size_t k = (j > blo ? run[j] : 0) + 1;
      next[j + 1] = k;
      if (k > best) {
        best_i = i + 1 - k;
        best_j = j + 1 - k;
        best = k;
      }
    }
    run = std::move(next);
  }
  return {best_i, best_j, best};
}

std::size_t matching(const std::u32string& a, const std::u32string& b, std::size_t alo, std::size_t ahi,
                     std::size_t blo, std::size_t bhi) {
  const auto [i, j, k] = longest(a, b, alo, ahi, blo, bhi);
  if (k == 0) return 0;
  return k + matching(a, b, alo, i, blo, j) + matching(a, b, i + k, ahi, j + k, bhi);
}

std::u32string without_spaces(const std::string& folded) {
  std::u32string out;
  for (char c : folded) {
    if (c != ' ') out += static_cast<char32_t>(c);
  }
  return out;
}

struct Candidate {
  std::string label;
  std::string path;
};

// Shortcuts under one Start Menu root, in a stable order.
void shortcuts_in(const fs::path& root, std::vector<Candidate>& into) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = ascii_lower(platform::path_string(it->path().extension()));
    if (ext == ".lnk" || ext == ".url") found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  for (const fs::path& p : found) {
    const std::string label = platform::path_string(p.stem());
    if (!never_offered(label)) into.push_back({label, platform::path_string(p)});
  }
}

fs::path start_menu(const std::string& variable) {
  const std::string base = platform::env_var(variable).value_or("");
  if (base.empty()) return {};
  return platform::to_path(base) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

// A program found in an absolute folder of PATH (never the current folder), or nothing.
std::optional<std::string> on_path(const std::string& name) {
  const std::string path = platform::env_var("PATH").value_or("");
  std::string folder;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != platform::path_list_separator()) {
      folder += path[i];
      continue;
    }
    const fs::path dir = platform::to_path(folder);
    folder.clear();
    if (!dir.is_absolute()) continue;
    std::error_code ec;
    const fs::path candidate = dir / platform::to_path(name);
    if (fs::is_regular_file(candidate, ec)) return platform::path_string(candidate);
  }
  return std::nullopt;
}

}  // namespace

std::string fold(const std::string& text) {
  std::u32string marked;
  for (char32_t c : chat::to_utf32(text)) {
    marked += c == U'\u00D8' ? U'O' : c == U'\u00F8' ? U'o' : c;
  }
  std::u32string plain;
  for (char32_t c : chat::to_utf32(platform::compatibility_decomposed(chat::from_utf32(marked)))) {
    if (!combining_mark(c)) plain += c;
  }
  const std::string lower = lower_text(chat::from_utf32(plain));
  std::string out;
  bool run = false;
  for (char c : lower) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
    if (kept) {
      out += c;
      run = false;
    } else if (!run) {
      out += ' ';
      run = true;
    }
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

double likeness(const std::u32string& a, const std::u32string& b) {
  if (a.empty() && b.empty()) return 1.0;
  return 2.0 * static_cast<double>(matching(a, b, 0, a.size(), 0, b.size())) / static_cast<double>(a.size() + b.size());
}

std::vector<double> scores(const std::string& whole_name, const std::vector<std::string>& labels) {
  // Likeness costs the name's length times each label's: no application is named at more
  // length than this, and a longer name is not let make the search crawl.
  const std::string name(chat::first_code_points(whole_name, MAX_NAME_CHARS));
  std::vector<std::set<std::string>> label_words;
  std::map<std::string, int> counts;
  for (const std::string& label : labels) {
    const std::vector<std::string> w = words_of(fold(label));
    label_words.emplace_back(w.begin(), w.end());
    for (const std::string& word : label_words.back()) ++counts[word];
  }
  const double total = std::max<double>(1, static_cast<double>(labels.size()));
  const auto weight = [&](const std::string& word) {
    const auto it = counts.find(word);
    return std::log(1 + total / (it == counts.end() ? 1.0 : it->second));
  };
  const std::string wanted_folded = fold(name);
  const std::vector<std::string> wanted = words_of(wanted_folded);
  std::vector<double> out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::set<std::string>& have = label_words[i];
    if (wanted.empty() || have.empty()) {
      out.push_back(0);
      continue;
    }
    std::string joined;
    for (const std::string& w : have) joined += w;
    double possible = 0, earned = 0;
    for (const std::string& word : wanted) {
      const double w = weight(word);
      possible += w;
      const std::size_t letters = chat::to_utf32(word).size();
      if (have.count(word)) {
        earned += w;
      } else if (letters >= 3 &&
                 std::any_of(have.begin(), have.end(), [&](const std::string& h) { return h.rfind(word, 0) == 0; })) {
        earned += 0.9 * w;
      } else if (letters >= 4 && joined.find(word) != std::string::npos) {
        earned += 0.5 * w;
      }
    }
    double score = possible > 0 ? earned / possible : 0;
    const double like = likeness(without_spaces(wanted_folded), without_spaces(fold(labels[i])));
    if (like >= LIKENESS_FLOOR) score = std::max(score, like);
    out.push_back(score);
  }
  return out;
}

std::vector<AppMatch> find(const std::string& name, int limit) {
  std::vector<Candidate> candidates;
  shortcuts_in(start_menu("ProgramData"), candidates);
  shortcuts_in(start_menu("AppData"), candidates);
  std::set<std::string> folded_labels;
  for (const Candidate& c : candidates) folded_labels.insert(fold(c.label));
  if (auto items = platform::apps_folder_items()) {
    for (const auto& [label, parsing] : *items) {
      if (never_offered(label) || folded_labels.count(fold(label))) continue;
      folded_labels.insert(fold(label));
      candidates.push_back({label, parsing});
    }
  }
  std::vector<std::string> labels;
  for (const Candidate& c : candidates) labels.push_back(c.label);
  const std::vector<double> score = scores(name, labels);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (score[i] > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (score[a] != score[b]) return score[a] > score[b];
    return chat::to_utf32(labels[a]).size() < chat::to_utf32(labels[b]).size();
  });
  const std::string wanted = fold(name);
  std::vector<AppMatch> out;
  for (std::size_t i : order) {
    if (fold(labels[i]) == wanted) return {{labels[i], candidates[i].path, score[i]}};
  }
  for (std::size_t i : order) {
    if (static_cast<int>(out.size()) >= limit) break;
    out.push_back({labels[i], candidates[i].path, score[i]});
  }
  if (!out.empty()) return out;
  for (const std::string& program : {name, name + ".exe"}) {
    if (auto found = on_path(program)) {
      return {{platform::path_string(platform::to_path(*found).stem()), *found, 1.0}};
    }
  }
  return {};
}

void start(const std::string& path) {
  std::error_code ec;
  const bool file = fs::is_regular_file(platform::to_path(path), ec);
  const std::string what = file ? path : "shell:AppsFolder\\" + path;
  if (auto refused = platform::start_with_shell(what)) throw std::runtime_error(*refused);
}

void open_address(const std::string& url) {
  if (!platform::open_address(url)) throw std::runtime_error("The system would not open " + url + ".");
}

std::string command_program(const std::string& command) {
  if (!command.empty() && command[0] == '"') {
    const auto close = command.find('"', 1);
    return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return command.substr(0, command.find(' '));
}

std::optional<std::string> default_browser() {
  const std::optional<std::string> command = platform::url_open_command();
  if (!command) return std::nullopt;
  const std::string program = command_program(*command);
  if (program.empty()) return std::nullopt;
  return app_name(program);
}

std::string app_name(const std::string& path) {
  if (path.empty()) return {};
  if (auto description = platform::file_description(path); description && !description->empty()) return *description;
  std::string file = path;
  const auto slash = file.find_last_of("\\/");
  if (slash != std::string::npos) file = file.substr(slash + 1);
  const auto dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::vector<std::pair<platform::WindowHandle, std::string>> window_titles() {
  std::vector<std::pair<platform::WindowHandle, std::string>> out;
  for (platform::WindowHandle h : platform::top_level_windows()) {
    if (!on_screen(h)) continue;
    std::string title = platform::window_title(h);
    if (!title.empty()) out.emplace_back(h, std::move(title));
  }
  return out;
}

std::vector<platform::WindowHandle> visible_windows() {
  std::vector<platform::WindowHandle> out;
  for (const auto& [h, title] : window_titles()) out.push_back(h);
  return out;
}

void poll_check(const PollCheck& check, std::chrono::steady_clock::time_point& start) {
  if (!check) return;
  const auto held_from = std::chrono::steady_clock::now();
  check();
  start += std::chrono::steady_clock::now() - held_from;
}

std::optional<Shown> wait_for_shown_window(const std::vector<std::pair<platform::WindowHandle, std::string>>& before,
                                           platform::WindowHandle was_front, double timeout, double poll,
                                           std::optional<unsigned long> ignore_pid, const PollCheck& check) {
  const auto title_before = [&](platform::WindowHandle h) -> std::optional<std::string> {
    for (const auto& [w, t] : before) {
      if (w == h) return t;
    }
    return std::nullopt;
  };
  const auto ignored = [&](platform::WindowHandle h) {
    return ignore_pid && platform::window_process_id(h) == *ignore_pid;
  };
  auto start_at = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() - start_at < limit) {
    std::this_thread::sleep_for(std::chrono::duration<double>(poll));
    poll_check(check, start_at);
    const platform::WindowHandle front = platform::foreground_window();
    if (front != platform::NO_WINDOW && platform::window_visible(front) && !ignored(front)) {
      const std::string title = platform::window_title(front);
      if (!title.empty() && (front != was_front || title_before(front) != title)) return Shown{front, true};
    }
    for (const auto& [h, title] : window_titles()) {
      if (ignored(h)) continue;
      const std::optional<std::string> was = title_before(h);
      if (!was) return Shown{h, h == platform::foreground_window()};
      if (h != was_front && *was != title) return Shown{h, false};
    }
  }
  return std::nullopt;
}

std::optional<platform::WindowHandle> wait_for_new_window(const std::vector<platform::WindowHandle>& before,
                                                          double timeout, double poll, const PollCheck& check) {
  auto start_at = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() - start_at < limit) {
    std::this_thread::sleep_for(std::chrono::duration<double>(poll));
    poll_check(check, start_at);
    for (platform::WindowHandle h : visible_windows()) {
      if (std::find(before.begin(), before.end(), h) == before.end()) return h;
    }
  }
  return std::nullopt;
}

}  // namespace vellora::selfdrive
