// Helpers of the GUI tests: running the event loop until something holds.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vellora::test {

// Runs pending events until `done()` holds or `seconds` pass; answers done().
inline bool pump_until(const std::function<bool()>& done, double seconds = 10.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the toolkit's own loop one pass at a time until `done()` holds after a pass. Unlike
// pump_until, whose yield runs everything ready meanwhile, a key is served in its own pass,
// and what it did can be looked at before the next pass draws more.
inline bool pass_by_pass_until(const std::function<bool()>& done, double seconds) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchTimeout(20);
  }
  return true;
}

// Runs the events pending now, and those they post, for a moment.
inline void pump(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

}  // namespace vellora::test
