// Reply text cut into sentences fit to be spoken: streamed text as each sentence completes
// (`SentenceSplitter`), and text that is already speakable all at once (`split`). Code
// blocks are never spoken; one note stands in for each. No GUI calls; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::voice {

// Opens and closes a code block.
inline constexpr std::string_view FENCE = "```";
// Spoken in place of a whole code block.
inline constexpr std::string_view CODE_NOTE = "The code is in the transcript.";

// Markdown reduced to its words, every web address replaced by "a link", and runs of
// white space collapsed to one space with none at either end.
std::string clean(std::string_view text);

// Speakable text cut into its sentences, each trimmed; pieces without a letter or digit are
// left out. Nothing is cleaned.
std::vector<std::string> split(std::string_view text);

// Cuts one stream of reply text into complete, cleaned sentences as the text arrives.
class SentenceSplitter {
 public:
  // Adds a piece of streamed text; answers the sentences it completed (often none).
  std::vector<std::string> feed(std::string_view delta);

  // At the end of the reply or of a text block: what is left, cleaned, as at most one
  // sentence (the code note when a code block never closed). The splitter starts afresh.
  std::vector<std::string> flush();

 private:
  std::string buffer_;
  bool in_code_ = false;
};

}  // namespace vellora::voice
