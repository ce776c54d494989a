#include "conversation/prompt.h"

namespace vellora::voice {

const std::string_view PREFIX =
    "[This prompt was spoken aloud, and your answer will be heard, not read. Answer in a few plain "
    "sentences meant for speech, one to three unless I ask for more. Use no headings, lists, tables, "
    "code, links, file paths or identifiers, whatever formatting a CLAUDE.md asks for. Before using "
    "any tool, say in one short sentence what you are about to do.]\n\n";

std::string wrap(std::string_view text) {
  std::string wrapped(PREFIX);
  wrapped += text;
  return wrapped;
}

std::string_view stripped(std::string_view text) {
  if (text.starts_with(PREFIX)) {
    text.remove_prefix(PREFIX.size());
  }
  return text;
}

std::string strip(std::string_view text) { return std::string(stripped(text)); }

}  // namespace vellora::voice
