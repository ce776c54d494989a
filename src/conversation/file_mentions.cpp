#include "conversation/file_mentions.h"

#include "text/text_units.h"
#include "text/windows_paths.h"

namespace vellora::file_mentions {

std::string mention(std::string_view path, std::string_view folder) {
  std::string shown;
  if (auto inside = relative_inside(path, folder))
    shown = std::move(*inside);
  else
    shown = absolute_path(path, absolute_path(folder, folder));
  if (chat::has_space(shown)) shown = "\"" + shown + "\"";
  return "@" + shown;
}

std::string appended(std::string_view text, const std::vector<std::string>& paths, std::string_view folder) {
  std::string out(text);
  if (paths.empty()) return out;
  if (!out.empty() && chat::trim_end(out).size() == out.size()) out += ' ';
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ' ';
    out += mention(paths[i], folder);
  }
  out += ' ';
  return out;
}

bool is_folder(std::string_view result) { return !result.empty() && (result.back() == '/' || result.back() == '\\'); }

std::string native(std::string_view result) {
  std::string out(result);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string row(std::string_view result) {
  std::string path = native(result);
  const bool folder = is_folder(path);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const std::size_t cut = path.rfind('\\');
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  while (!parent.empty() && parent.back() == '\\') parent.pop_back();
  if (folder) name += " folder";
  return parent.empty() ? name : name + ", in " + parent;
}

std::string counted(std::size_t n) {
  if (n == 0) return "No matches.";
  if (n == 1) return "1 match.";
  return std::to_string(n) + " matches.";
}

std::string spoken(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return "Inserted " + last_name(paths[0]) + ".";
  std::string names;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) names += ", ";
    names += last_name(paths[i]);
  }
  return "Inserted " + std::to_string(paths.size()) + " files: " + names + ".";
}

}  // namespace vellora::file_mentions
