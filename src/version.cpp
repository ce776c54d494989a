#include "version.h"

#include "version_numbers.h"

namespace vellora {

std::string program_version() { return VELLORA_VERSION_TEXT; }

}  // namespace vellora
