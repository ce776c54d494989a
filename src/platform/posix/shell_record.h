// The Linux stand-in of the shell: until the program calls open_addresses_for_real, the
// addresses handed to open_address are recorded, not opened, so tests can read them; the
// answer it gives can be set.
#pragma once

#include <string>
#include <vector>

namespace vellora::platform {

// Every address handed to open_address since the last clear, in order.
std::vector<std::string> opened_addresses();
// Forgets the recorded addresses and answers success again.
void clear_opened_addresses();
// What open_address answers from now on (true at first).
void set_open_result(bool opened);

// What the program's open_address does on Linux: hands the address to xdg-open, found along
// PATH, as one argument (never read by a shell), and answers whether it opened it: false
// when there is no opener, it cannot start, or it ends with a failure; true when it ends
// well, or is still showing the address itself after a few seconds.
bool open_with_desktop(const std::string& address);

}  // namespace vellora::platform
