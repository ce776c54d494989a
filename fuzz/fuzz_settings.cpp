// The settings file as another program (or a damaged disk) may leave it: read whole, read
// through the typed readers of every key, and saved over.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "sounds/cues.h"
#include "store/setting.h"
#include "store/settings.h"
#include "window_logic/dialogs/settings_dialog.h"

using namespace vellora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A working folder of this run's own.
  const auto folder = std::filesystem::temp_directory_path() / ("vellora-fuzz-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::set_env_var("LOCALAPPDATA", platform::path_string(folder));
  static const struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{folder};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t key = in.byte();
  const std::string_view bytes = in.rest();
  const std::filesystem::path file = platform::to_path(settings_path());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  if (const auto settings = read_settings()) (void)settings_text(nlohmann::ordered_json(*settings));
  // Every value App settings reads, from one read; then one typed read of a kind chosen by
  // the input, which reads the file again.
  (void)settings_values(read_settings(), sounds::THINKING_STYLES);
  switch (key % 5) {
    case 0: (void)read(Setting<bool>{"theme", true}); break;
    case 1: (void)read(Setting<std::string>{"theme", "system"}); break;
    case 2: (void)read(Setting<int>{"theme", 3}); break;
    case 3: (void)read(Setting<double>{"theme", 0.5}); break;
    default: (void)read(Setting<nlohmann::json>{"theme", nlohmann::json::object()}); break;
  }
  // Saving rewrites the file (or sets a bad one aside): now and then, being slower.
  if (mode % 8 == 0) {
    try {
      save_setting("theme", "dark");
      (void)load_setting("theme");
    } catch (const std::system_error&) {  // SettingsError among them
    }
  }
  return 0;
}
