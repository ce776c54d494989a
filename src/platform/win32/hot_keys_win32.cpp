#include "platform/hot_keys.h"

#include <windows.h>

namespace vellora::platform {

std::optional<unsigned long> try_hot_key(int id, unsigned flags, unsigned virtual_key) {
  if (!RegisterHotKey(nullptr, id, flags, virtual_key)) return GetLastError();
  UnregisterHotKey(nullptr, id);
  return std::nullopt;
}

}  // namespace vellora::platform
