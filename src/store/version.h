// The program's own version, as the build stamps it.
#pragma once
#include <string>

namespace vellora {

// The version of this build: three numbers and an optional pre-release label.
std::string program_version();

}  // namespace vellora
