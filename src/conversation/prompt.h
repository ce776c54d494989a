// The spoken-prompt note: the paragraph put in front of words the user spoke, telling Claude
// that its answer will be heard; and taking it off again wherever a stored prompt is shown.
#pragma once

#include <string>
#include <string_view>

namespace vellora::voice {

// The note: one bracketed paragraph followed by a blank line.
extern const std::string_view PREFIX;

// The note followed by the words.
std::string wrap(std::string_view text);

// The user's own words of a prompt: the text after the note when the text begins with it
// exactly, else the text unchanged.
std::string strip(std::string_view text);
// The same words as a view into `text`.
std::string_view stripped(std::string_view text);

}  // namespace vellora::voice
