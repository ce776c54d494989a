// What the process fixes about itself before any window or child exists: DPI awareness,
// no console windows for children, and none of the program's own library folders in
// what children inherit. On Linux these are recorded no-ops.
#pragma once
#include <string>

namespace vellora::platform {

// Declares per-monitor DPI awareness, trying the newest call first; answers which took
// effect: 1 per-monitor v2, 2 per-monitor, 3 system-wide, 0 none. Call before any window.
// On Linux it answers 0 and keeps GTK from starting OpenGL, which no window uses.
int set_dpi_awareness();

// Makes every child process start without a console window. Every start goes through
// spawn(), which always asks for none, so this only marks that it was done; a second
// call changes nothing.
void hide_child_consoles();

// Keeps `library_folder` (the installed program's own library folder; empty when there
// is none) out of children's DLL search and PATH while this process still finds its own
// libraries there. A second call changes nothing.
void stop_bundle_leaking_to_children(const std::string& library_folder);

// How often each call above has run (Linux records them for tests).
struct ProcessSetupRecord {
  int dpi = 0;
  int hide_consoles = 0;
  int bundle = 0;
};
ProcessSetupRecord process_setup_record();

}  // namespace vellora::platform
