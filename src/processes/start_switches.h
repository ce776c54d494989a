// What the command line and environment ask of a process of the program.
#pragma once

#include <optional>
#include <string>

namespace vellora {

struct StartSwitches {
  bool background = false;            // --tray
  bool assistant = false;             // --assistant
  bool remote_control = false;        // VELLORA_REMOTE_CONTROL was exactly "1"
  std::optional<std::string> folder;  // after --folder
  std::optional<std::string> resume;  // after --resume
};

}  // namespace vellora
