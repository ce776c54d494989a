// Reading the whole settings file, as every load_setting does: a 200-key file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "store/settings.h"
#include "store/store_support.h"

namespace {

class SettingsFile {
 public:
  SettingsFile() {
    base_ = std::filesystem::temp_directory_path() /
            ("vellora-bench-settings-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base_ / "Vellora");
    vellora::testing::set_env("LOCALAPPDATA", vellora::platform::path_string(base_));
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (int i = 0; i < 200; ++i) {
      const std::string key = "setting_" + std::to_string(i);
      switch (i % 5) {
        case 0: object[key] = i % 2 == 0; break;
        case 1: object[key] = i * 7; break;
        case 2: object[key] = "value caf\xc3\xa9 " + std::to_string(i); break;
        case 3: object[key] = {900, 700}; break;
        default: object[key] = {{"cue_" + std::to_string(i), true}, {"other", false}}; break;
      }
    }
    vellora::testing::spit(base_ / "Vellora" / "settings.json", vellora::settings_text(object));
  }
  ~SettingsFile() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

 private:
  std::filesystem::path base_;
};

void BM_ReadSettings200Keys(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) {
    auto settings = vellora::read_settings();
    if (!settings || settings->size() != 200) state.SkipWithError("settings not read");
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_ReadSettings200Keys);

void BM_LoadOneSetting200Keys(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) benchmark::DoNotOptimize(vellora::load_setting("setting_120", nullptr));
}
BENCHMARK(BM_LoadOneSetting200Keys);

void BM_SettingsStamp(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) benchmark::DoNotOptimize(vellora::settings_stamp());
}
BENCHMARK(BM_SettingsStamp);

}  // namespace

BENCHMARK_MAIN();
