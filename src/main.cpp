// The program's entry: start-up in the order the rest of the program relies on.
#include <exception>

#include "platform/process.h"
#include "platform/shell.h"
#include "platform/workers.h"
#include "startup.h"
#include "ui/app.h"
#include "ui/background/background_host.h"

int main(int argc, char** argv) {
  try {
    vellora::platform::open_addresses_for_real();
    std::vector<std::string> args = vellora::platform::program_arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    const int status =
        vellora::run_program(args, [&](const vellora::StartSwitches& switches, const std::string& folder) {
          if (switches.background) return vellora::ui::run_background_app(argc, argv, switches);
          return vellora::ui::run_window_app(argc, argv, switches, folder);
        });
    // A worker still waiting on the outside world must not meet the static destructors.
    vellora::platform::workers::end_process_if_busy(status);
    return status;
  } catch (...) {
    vellora::log_crash(std::current_exception());
    throw;
  }
}
