// The points a rewind of Claude's file changes can go back to (the user's own prompts)
// and the words for what a rewind would do and what it did. GUI thread only; sends
// nothing itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellora::rewind_points {

// The longest prompt text a row or sentence shows before it is cut.
inline constexpr std::size_t ROW_CHARS = 100;
// The most files a preview names.
inline constexpr std::size_t FILES_NAMED = 10;

// The user's own words of a prompt, or "" for a message Claude Code wrote itself.
std::string prompt_text(std::string_view text);

// A conversation's points, oldest first; a uuid is taken for good.
class Checkpoints {
 public:
  // Records a point; one without a uuid, with no words of the user's, or with a uuid
  // already taken is ignored.
  void add(std::string_view uuid, std::string_view text);
  // Forgets every point.
  void clear();
  // The points as (uuid, text), newest first.
  std::vector<std::pair<std::string, std::string>> newest_first() const;
  // The text of a point, or "" when there is none.
  std::string text_of(std::string_view uuid) const;
  std::size_t size() const { return points_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> points_;
  std::unordered_set<std::string> taken_;
};

// One list row for a prompt: white space runs as one space, cut at ROW_CHARS with "...".
std::string row(std::string_view text);

// The confirmation text for a dry run's answer, or nothing when no file has changed.
std::optional<std::string> preview(const nlohmann::json& answer, std::string_view prompt, std::string_view folder);

// The line written to the conversation once a rewind has run.
std::string done(std::string_view prompt, const nlohmann::json& answer);

}  // namespace vellora::rewind_points
