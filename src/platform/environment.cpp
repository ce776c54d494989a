#include "platform/environment.h"

#include <algorithm>
#include <cctype>

namespace vellora::platform {

namespace {

bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

void set_variable(std::vector<std::pair<std::string, std::string>>& env, const std::string& name,
                  const std::string* value) {
  std::erase_if(env, [&](const auto& entry) { return same_name(entry.first, name); });
  if (value) env.emplace_back(name, *value);
}

}  // namespace vellora::platform
