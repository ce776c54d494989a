// Labels with access keys: the text a screen reader names a control by.
#pragma once

#include <string>

namespace vellora::ui {

// The label without its access-key marks ("&&" stands for one "&").
inline std::string without_access_key(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      out += label[++i];
    } else {
      out += label[i];
    }
  }
  return out;
}

}  // namespace vellora::ui
