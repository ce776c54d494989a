// The shell's ways back to a folder from outside the program: a shortcut on the desktop and
// a pin among the file manager's favourite places (Windows: File Explorer's Quick access;
// Linux: the GTK bookmarks of the file manager's sidebar). Blocking; worker threads only.
#pragma once

#include <optional>
#include <string>

namespace vellora::platform {

// What the shell needs for the calling thread's work (COM on Windows), for the scope's life.
class ShellScope {
 public:
  ShellScope();
  ~ShellScope();
  ShellScope(const ShellScope&) = delete;
  ShellScope& operator=(const ShellScope&) = delete;

 private:
  bool initialised_ = false;
};

// A shell step's outcome: nothing when it worked, else the system's error text.
using ShellError = std::optional<std::string>;

// The user's desktop folder as the system reports it (it may have been moved elsewhere).
std::optional<std::string> desktop_folder(std::string& error);
// The file name a shortcut to a folder takes, given the name without its ending.
std::string shortcut_file_name(const std::string& name);
// Writes a shortcut at `path` to the folder `target`, replacing one of that name.
ShellError write_shortcut(const std::string& path, const std::string& target, const std::string& description);
// The folder a shortcut points at, or nothing when it cannot be read.
std::optional<std::string> shortcut_target(const std::string& path, std::string& error);
// Deletes the shortcut and tells the shell, so that every view of the folder drops it.
ShellError delete_shortcut(const std::string& path);

enum class PinOutcome { pinned, not_found, failed };
// Pins a folder as the file manager's own "pin" command does; `error` holds the reason
// when it failed.
PinOutcome pin_folder(const std::string& folder, std::string& error);
// Takes the first pinned item that is `folder` out of the pinned places; quiet on failure.
void unpin_folder(const std::string& folder);

}  // namespace vellora::platform
