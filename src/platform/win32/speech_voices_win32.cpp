#include "platform/speech_voices.h"

#include <windows.h>
#include <objbase.h>
#include <sapi.h>

#include <stdexcept>

#include "platform/win32/wide.h"

namespace vellora::platform {

namespace {

// The registry category of the synthesiser's voices.
constexpr const wchar_t* VOICES_CATEGORY = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";

void check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    throw std::runtime_error(std::string(what) + ": " + system_message(static_cast<DWORD>(result)));
  }
}

template <class T>
struct Released {
  T* pointer = nullptr;
  ~Released() {
    if (pointer) pointer->Release();
  }
};

}  // namespace

std::vector<std::string> installed_voices() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Uninit {
    bool owed;
    ~Uninit() {
      if (owed) CoUninitialize();
    }
  } uninit{SUCCEEDED(init)};
  Released<ISpObjectTokenCategory> category;
  check(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                         reinterpret_cast<void**>(&category.pointer)),
        "Windows speech is not available");
  check(category.pointer->SetId(VOICES_CATEGORY, FALSE), "the voice list could not be opened");
  Released<IEnumSpObjectTokens> tokens;
  check(category.pointer->EnumTokens(nullptr, nullptr, &tokens.pointer), "the voices could not be listed");
  ULONG count = 0;
  check(tokens.pointer->GetCount(&count), "the voices could not be counted");
  std::vector<std::string> voices;
  for (ULONG i = 0; i < count; ++i) {
    Released<ISpObjectToken> token;
    if (FAILED(tokens.pointer->Item(i, &token.pointer))) continue;
    LPWSTR description = nullptr;
    if (SUCCEEDED(token.pointer->GetStringValue(nullptr, &description)) && description) {
      voices.push_back(narrow(description));
      CoTaskMemFree(description);
    }
  }
  return voices;
}

}  // namespace vellora::platform
