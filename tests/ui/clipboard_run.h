// The clipboard as this process and other programs see it: reading it here, and running a
// clipboard helper program while this process keeps its event loop turning, since the
// toolkit serves the clipboard it owns from that loop.
#pragma once

#include <wx/clipbrd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "ui/gui_util.h"
#include "ui/hex_text.h"

namespace vellora::test {

// The clipboard's text as this process reads it.
inline std::string read_clipboard_here() {
  wxTextDataObject data;
  if (!wxTheClipboard->Open()) return "(could not open)";
  const bool got = wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  return got ? data.GetText().utf8_string() : "(no text)";
}

struct HelperRun {
  int exit_code = -1;
  std::string out;  // what the helper printed, decoded from hexadecimal
};

// Runs the helper at `path` with `args` to its end, pumping events meanwhile.
inline HelperRun run_helper(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  auto started = platform::spawn({argv, "", std::nullopt, false});
  HelperRun run;
  if (!started) {
    run.out = "could not start " + argv[0] + ": " + started.message;
    return run;
  }
  auto& child = *started.process;
  child.close_stdin();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    while (std::size_t n = child.read_stdout(buffer, sizeof buffer)) run.out.append(buffer, n);
    done = true;
  });
  const bool ended = pump_until([&] { return done.load(); }, 60.0);
  if (!ended) {
    child.kill();
    child.cancel_reads();
  }
  reader.join();
  run.exit_code = child.wait();
  run.out = from_hex(run.out);
  return run;
}

inline HelperRun run_clipboard_helper(const std::vector<std::string>& args) {
  return run_helper(CLIPBOARD_HELPER, args);
}

}  // namespace vellora::test
