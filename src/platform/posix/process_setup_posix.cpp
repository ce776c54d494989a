#include <atomic>

#include <stdlib.h>

#include "platform/process_setup.h"

namespace vellora::platform {
namespace {
std::atomic<int> dpi_calls{0}, hide_calls{0}, bundle_calls{0};
}

int set_dpi_awareness() {
  ++dpi_calls;
  // The display's own set-up on Linux: GTK is kept from starting OpenGL, which no window
  // of the program draws with, and which under software rendering alone holds some 50 MB
  // resident in every window's process. A value the user set is kept.
  ::setenv("GDK_GL", "disable", 0);
  return 0;
}

void hide_child_consoles() { ++hide_calls; }

void stop_bundle_leaking_to_children(const std::string&) { ++bundle_calls; }

ProcessSetupRecord process_setup_record() { return {dpi_calls, hide_calls, bundle_calls}; }

}  // namespace vellora::platform
