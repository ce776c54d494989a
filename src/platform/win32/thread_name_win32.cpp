// Windows: SetThreadDescription, looked up at run time (absent before Windows 10 1607).
#include "platform/thread_name.h"

#include <windows.h>

namespace vellora::platform {

void name_this_thread(const std::string& name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!describe) return;
  const std::wstring wide(name.begin(), name.end());
  describe(GetCurrentThread(), wide.c_str());
}

}  // namespace vellora::platform
