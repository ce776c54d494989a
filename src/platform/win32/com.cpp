#include "platform/win32/com.h"

#include "platform/win32/wide.h"

namespace vellora::platform {

Bstr::Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

std::string take_bstr(BSTR text) {
  // The test is on the pointer: an empty text may still be an allocated string.
  if (!text) return {};
  std::string out = narrow(std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

}  // namespace vellora::platform
