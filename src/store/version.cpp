#include "store/version.h"

#include "store/version_numbers.h"

namespace vellora {

std::string program_version() { return VELLORA_VERSION_TEXT; }

}  // namespace vellora
