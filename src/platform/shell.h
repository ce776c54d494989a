// Handing an address to the system, which opens it with the user's default program for it
// (the web browser for a web address).
#pragma once

#include <string>

namespace vellora::platform {

// Opens `address` (UTF-8) with the default program. True when the system reported that it
// opened it; false when it refused or failed. Callers check the address's scheme first.
bool open_address(const std::string& address);

// The program's own choice, made once as it starts: addresses go to the system from now on.
// (Windows always hands them to the shell. The Linux build hands them to the desktop's
// opener, xdg-open, only after this call: until then it records them, so that tests open
// nothing; see platform/posix/shell_record.h.)
void open_addresses_for_real();

}  // namespace vellora::platform
