// The Linux stand-in of the terminal: every open_terminal is recorded, not opened, so tests
// can read it; the answer it gives can be set.
#pragma once

#include <string>
#include <vector>

namespace vellora::platform {

struct OpenedTerminal {
  std::string cwd;
  std::string command;
};

// Every terminal asked for since the last clear, in order.
std::vector<OpenedTerminal> opened_terminals();
// Forgets the recorded terminals; open_terminal answers `answer` from now on.
void clear_opened_terminals(bool answer = true);

}  // namespace vellora::platform
