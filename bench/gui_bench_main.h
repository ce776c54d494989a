// The entry of the benchmarks that open windows: Google Benchmark inside a toolkit
// application (under Xvfb when there is no display of one's own).
#pragma once

#include <cstdio>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include "platform/process_setup.h"

namespace vellora::bench {

// Runs every registered benchmark inside a toolkit application; 1 without a display.
inline int run_gui_benchmarks(int argc, char** argv, const char* name) {
  benchmark::Initialize(&argc, argv);  // takes its own flags out before the toolkit reads argv
  platform::set_dpi_awareness();       // the display set up as the program sets it up
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "%s needs a display\n", name);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}

}  // namespace vellora::bench
