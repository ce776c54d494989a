// The project search of the Insert-a-file dialog, without its window: which answer is
// current (answers can arrive out of order), when an empty answer is asked for once more
// (Claude Code builds its file index for a moment after a session starts), and what is
// said of an answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vellora::file_search {

// The pause after the last keystroke before a search is asked.
inline constexpr int SEARCH_DELAY_MS = 200;
// The wait before an empty answer is asked for once more.
inline constexpr int RETRY_EMPTY_MS = 1500;

// What to do with an answer.
struct Outcome {
  bool show = false;               // the answer is current: list its results
  bool retry = false;              // ask the same search again after RETRY_EMPTY_MS
  std::optional<std::string> say;  // the sentence to say, if any
  bool operator==(const Outcome&) const = default;
};

class Search {
 public:
  // A search is asked for `query`; a quiet one says only errors (the dialog's first).
  void asked(const std::string& query, bool quiet);
  // The answer for `query`: `results` paths and an error sentence or "".
  Outcome answer(const std::string& query, std::size_t results, const std::string& error);

  // The query last asked (nothing before the first search) and whether it was quiet.
  const std::optional<std::string>& last_query() const { return last_; }
  bool quiet() const { return quiet_; }

 private:
  std::optional<std::string> last_;
  bool quiet_ = true;
  std::optional<std::string> retried_;
};

}  // namespace vellora::file_search
