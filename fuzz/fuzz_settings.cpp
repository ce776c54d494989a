// The settings file as another program (or a damaged disk) may leave it: read whole, read
// through the typed readers of every key, and saved over.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "store/settings.h"
#include "store/settings_table.h"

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
  // Each typed read reads the file again: one key a run, chosen by the input.
  const app_settings::Entry& entry = app_settings::table()[key % app_settings::table().size()];
  (void)app_settings::value(entry.key);
  if (entry.kind == app_settings::Kind::flag) (void)app_settings::flag(entry.key);
  if (entry.kind == app_settings::Kind::text) (void)app_settings::text(entry.key);
  if (entry.kind == app_settings::Kind::number) (void)app_settings::number(entry.key);
  // Saving rewrites the file (or sets a bad one aside): now and then, being slower.
  if (mode % 8 == 0) {
    try {
      save_setting("theme", "dark");
      (void)load_setting("theme");
    } catch (const std::system_error&) {
    }
  }
  return 0;
}
