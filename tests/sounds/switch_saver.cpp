// Saves one setting in the settings file of the working folder it inherits, as another
// window of the program would: switch_saver KEY JSON-VALUE
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "store/settings.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    vellora::save_setting(argv[1], nlohmann::json::parse(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
