// "@" mentions that hand Claude a file through the prompt text itself, and the words
// around choosing files: a project search result's row, the spoken count of matches and
// the spoken confirmation of what was inserted. No window calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::file_mentions {

// The mention of one file: "@" and its path, relative to `folder` when inside it,
// wrapped in double quotes when it holds white space.
std::string mention(std::string_view path, std::string_view folder);

// The message box's `text` with a mention of each path added at its end, then a space.
std::string appended(std::string_view text, const std::vector<std::string>& paths, std::string_view folder);

// Whether a project search result names a folder (it ends in "/" or "\").
bool is_folder(std::string_view result);

// The result with every "/" turned into "\".
std::string native(std::string_view result);

// How a search result is listed: "{name}, in {folder}", a folder's name with " folder".
std::string row(std::string_view result);

// The spoken count of matches: "No matches.", "1 match.", "{n} matches.".
std::string counted(std::size_t n);

// The spoken confirmation of the inserted files.
std::string spoken(const std::vector<std::string>& paths);

}  // namespace vellora::file_mentions
