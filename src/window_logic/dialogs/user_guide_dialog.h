// The in-program user guide as one plain text: getting started, the main window, every
// menu, and where the program works differently from Claude Code in a terminal. Read with
// the arrow keys, say-all and the screen reader's own find, so it is laid out for
// listening: capital titles on lines of their own, short lines and plain hyphens.
#pragma once

#include <string>

namespace vellora {

// The whole guide, built on first use and then the same for the life of the process. It
// quotes the program's default timings and download sizes, never the user's own settings.
const std::string& guide_text();

}  // namespace vellora
