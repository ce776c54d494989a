// The voices installed for the system's own speech synthesiser.
#pragma once

#include <string>
#include <vector>

namespace vellora::platform {

// The description of every installed voice, in the order the system lists them. Throws
// std::runtime_error with the reason when the system's speech cannot be reached. Runs on
// the calling thread. The Linux stand-in has no system voices and answers none.
std::vector<std::string> installed_voices();

}  // namespace vellora::platform
