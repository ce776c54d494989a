#include "store/version.h"

namespace vellora {

// Raised by hand for each release; builds of one version are told apart by the build stamp.
std::string program_version() { return "1.0.0-beta.3"; }

}  // namespace vellora
