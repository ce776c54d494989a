// Windows: the Apps folder through the shell's item enumeration, starting through
// ShellExecuteEx, the http association from the registry, version information, and
// NormalizeString for decomposition.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winnls.h>

#include <cstdio>

#include "platform/app_index.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

// COM for one call on a thread whose apartment is not known.
class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

std::optional<std::string> display_name(IShellItem* item, SIGDN kind) {
  LPWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(kind, &name)) || !name) return std::nullopt;
  std::string out = narrow(name);
  CoTaskMemFree(name);
  return out;
}

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> apps_folder_items() {
  ComScope com;
  ComPtr<IShellItem> folder;
  if (FAILED(SHCreateItemFromParsingName(L"shell:AppsFolder", nullptr, IID_IShellItem, folder.put_void())) || !folder) {
    return std::nullopt;
  }
  ComPtr<IEnumShellItems> items;
  if (FAILED(folder->BindToHandler(nullptr, BHID_EnumItems, IID_IEnumShellItems, items.put_void())) || !items) {
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (;;) {
    ComPtr<IShellItem> item;
    ULONG got = 0;
    if (items->Next(1, item.put(), &got) != S_OK || got == 0) break;
    auto name = display_name(item.get(), SIGDN_NORMALDISPLAY);
    auto parsing = display_name(item.get(), SIGDN_PARENTRELATIVEPARSING);
    if (name && parsing) out.emplace_back(*name, *parsing);
  }
  return out;
}

std::optional<std::string> start_with_shell(const std::string& what) {
  ComScope com;
  const std::wstring file = widen(what);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return std::nullopt;
  return system_message(GetLastError());
}

std::optional<std::string> url_open_command() {
  const auto prog_id =
      registry_text(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice", L"ProgId");
  if (!prog_id || prog_id->empty()) return std::nullopt;
  // The classes root is the user's classes over the machine's; asked key by key, since not
  // every system merges the two views for a reader.
  const std::wstring key = *prog_id + L"\\shell\\open\\command";
  std::optional<std::wstring> command = registry_text(HKEY_CURRENT_USER, L"Software\\Classes\\" + key, nullptr);
  if (!command) command = registry_text(HKEY_CLASSES_ROOT, key, nullptr);
  if (!command) return std::nullopt;
  return narrow(*command);
}

std::optional<std::string> file_description(const std::string& path) {
  const std::wstring file = widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::nullopt;
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation)) {
    return std::nullopt;
  }
  wchar_t key[64];
  std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translations[0].language,
                translations[0].code_page);
  wchar_t* description = nullptr;
  if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&description), &length) || !description ||
      length == 0) {
    return std::nullopt;
  }
  return narrow(std::wstring(description, wcsnlen(description, length)));
}

std::string compatibility_decomposed(const std::string& text) {
  const std::wstring wide = widen(text);
  if (wide.empty()) return text;
  int size = NormalizeString(NormalizationKD, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
  for (int tries = 0; size > 0 && tries < 4; ++tries) {
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    const int n = NormalizeString(NormalizationKD, wide.c_str(), static_cast<int>(wide.size()), out.data(), size);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return narrow(out);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -n;
  }
  return text;
}

char path_list_separator() { return ';'; }

}  // namespace vellora::platform
