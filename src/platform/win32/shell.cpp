#include <windows.h>
#include <shellapi.h>

#include "platform/shell.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
bool open_address(const std::string& address) {
  std::wstring wide = widen(address);
  // ShellExecuteW answers a value above 32 on success, an error code at or below it.
  auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void open_addresses_for_real() {}

}  // namespace vellora::platform
