// The shell's lists of applications and its ways of starting them: the Apps folder (which
// holds the Store apps the Start Menu folders lack), starting a shortcut, an executable or
// an Apps-folder id, the user's program for web addresses, an executable's own name from
// its version information, and compatibility decomposition for matching names. Blocking;
// worker threads only. On Linux the simulated desktop stands in (simulated_desktop.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellora::platform {

// The Apps folder's items as (display name, parsing name), or nothing when the folder
// cannot be read. A Store app's parsing name is its app id.
std::optional<std::vector<std::pair<std::string, std::string>>> apps_folder_items();

// Asks the shell to open `what` (a file with its default verb, or a "shell:" name).
// Nothing when the shell accepted it; otherwise the system's refusal in words.
std::optional<std::string> start_with_shell(const std::string& what);

// The open command registered for the current user's choice of program for web addresses
// (the ProgId of the http association's UserChoice, then the classes root's
// "{ProgId}\shell\open\command"), or nothing when a key or value is missing.
std::optional<std::string> url_open_command();

// The FileDescription of an executable's version information, in its first language and
// code page; nothing when it has none or cannot be read.
std::optional<std::string> file_description(const std::string& path);

// The text decomposed by compatibility (Unicode NFKD); the text unchanged when the system
// cannot do it.
std::string compatibility_decomposed(const std::string& text);

// The separator between the folders of the PATH variable.
char path_list_separator();

}  // namespace vellora::platform
