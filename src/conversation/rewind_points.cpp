#include "conversation/rewind_points.h"

#include <algorithm>

#include "conversation/prompt.h"
#include "text/text_units.h"
#include "text/windows_paths.h"

namespace vellora::rewind_points {

namespace {

std::string count_of(long long n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

long long number(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object()) return 0;
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_number()) return 0;
  return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

std::vector<std::string> files_changed(const nlohmann::json& answer) {
  std::vector<std::string> files;
  if (!answer.is_object()) return files;
  const auto it = answer.find("filesChanged");
  if (it == answer.end() || !it->is_array()) return files;
  for (const auto& f : *it)
    if (f.is_string()) files.push_back(f.get<std::string>());
  return files;
}

// A changed file as the user knows it: relative to the folder when inside it.
std::string shown_path(const std::string& path, std::string_view folder) {
  if (auto inside = relative_inside(path, folder)) return *inside;
  return path;
}

}  // namespace

std::string prompt_text(std::string_view text) {
  // Only the start is trimmed before the note comes off: trimmed at both ends, a prompt
  // that is nothing but the note would lose the note's closing blank line and keep it.
  std::string words(chat::trim(voice::strip(chat::trim_start(text))));
  if (words == chat::trim_end(voice::PREFIX)) words.clear();
  if (words.starts_with("<") || words.starts_with("[Request interrupted")) return {};
  return words;
}

void Checkpoints::add(std::string_view uuid, std::string_view text) {
  std::string words = prompt_text(text);
  if (uuid.empty() || words.empty() || taken_.contains(std::string(uuid))) return;
  taken_.emplace(uuid);
  points_.emplace_back(std::string(uuid), std::move(words));
}

void Checkpoints::clear() {
  points_.clear();
  taken_.clear();
}

std::vector<std::pair<std::string, std::string>> Checkpoints::newest_first() const {
  return {points_.rbegin(), points_.rend()};
}

std::string Checkpoints::text_of(std::string_view uuid) const {
  for (const auto& [id, text] : points_)
    if (id == uuid) return text;
  return {};
}

std::string row(std::string_view text) {
  std::string flat;
  bool in_space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t from = i;
    if (chat::is_space(chat::decode_at(text, i))) {
      in_space = true;
      continue;
    }
    if (in_space && !flat.empty()) flat += ' ';
    in_space = false;
    flat.append(text.substr(from, i - from));
  }
  if (chat::code_points(flat) <= ROW_CHARS) return flat;
  return std::string(chat::trim_end(chat::first_code_points(flat, ROW_CHARS))) + "...";
}

std::optional<std::string> preview(const nlohmann::json& answer, std::string_view prompt, std::string_view folder) {
  const std::vector<std::string> files = files_changed(answer);
  if (files.empty()) return std::nullopt;
  std::string out = "Undo Claude's changes to " + count_of(static_cast<long long>(files.size()), "file") +
                    " since your message: " + row(prompt) + "\n\nThis removes " +
                    count_of(number(answer, "deletions"), "line") + " and restores " +
                    count_of(number(answer, "insertions"), "line") +
                    ". Any file Claude created since then is deleted.\n\nFiles:";
  for (std::size_t i = 0; i < files.size() && i < FILES_NAMED; ++i) out += "\n" + shown_path(files[i], folder);
  if (files.size() > FILES_NAMED) out += "\nand " + std::to_string(files.size() - FILES_NAMED) + " more.";
  out +=
      "\n\nOnly changes made with Claude's file tools are undone, not ones made by commands it ran. The "
      "conversation stays as it is, so Claude is not told: say so in your next message if it matters.";
  return out;
}

std::string done(std::string_view prompt, const nlohmann::json& answer) {
  std::string out = "Claude's file changes since your message \"" + row(prompt) + "\" are undone.";
  const long long skipped = number(answer, "skippedLinks");
  if (skipped > 0) out += " " + count_of(skipped, "file") + " could not be put back safely and were left as they are.";
  return out;
}

}  // namespace vellora::rewind_points
