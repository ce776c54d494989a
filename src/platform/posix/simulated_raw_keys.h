// Linux: the simulated keyboard behind platform/raw_keys.h: tests press keys as a person
// would (from a keyboard device) or as software would (injected, with no device), and can
// make the system refuse to watch.
#pragma once

#include <chrono>

namespace vellora::platform::simulated {

// Hands a key event to every running watch, on its own thread; an injected one carries no
// device and reaches none. Answers how many watches run.
int raw_key(unsigned virtual_key, bool down, bool injected = false);
// Makes the next watches fail to start with this system error (0: they start).
void refuse_raw_keys(unsigned long error);
// How many watches run now.
int raw_key_watches();
// Waits up to `bound` until every running watch has handled every key handed to it so far.
bool raw_keys_handled(std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace vellora::platform::simulated
