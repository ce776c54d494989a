// Where App settings shows each setting: its page and its control's label, in the dialog's
// order of pages and controls. The settings themselves are declared by the modules that
// own them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/setting.h"

namespace vellora::settings_pages {

struct Shown {
  const char* key;
  const char* page;
  const char* label;  // with its access key; "" where the page shows the setting without one
};

// Every setting the dialog shows, in its order.
const std::vector<Shown>& table();

// The label of the setting stored under `key`; a key the dialog does not show is a fault
// of the program (std::logic_error).
std::string label_of(std::string_view key);

template <typename T>
std::string label(const Setting<T>& setting) {
  return label_of(setting.key);
}

}  // namespace vellora::settings_pages
