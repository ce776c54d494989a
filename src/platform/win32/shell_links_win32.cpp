// Windows: shortcuts through the shell's link object, the desktop folder as the shell knows
// it (OneDrive may have moved it), and Quick access pins through each folder's own shell
// verb, as File Explorer's context menu invokes it (pinning has no other interface).
#include "platform/shell_links.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/folder_path.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace vellora::platform {

namespace {

const wchar_t* QUICK_ACCESS = L"shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}";

VARIANT text_variant(const Bstr& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text.get();
  return v;
}

std::string message(HRESULT hr) { return system_message(static_cast<DWORD>(hr)); }

// The shell's folder object for `path`, or null when the shell cannot open it.
HRESULT shell_folder(IShellDispatch* shell, const std::wstring& path, Folder** folder) {
  const Bstr name(path);
  return shell->NameSpace(text_variant(name), folder);
}

HRESULT shell_application(IShellDispatch** shell) {
  return CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                          reinterpret_cast<void**>(shell));
}

HRESULT invoke_verb(FolderItem* item, const wchar_t* verb) {
  const Bstr name(verb);
  return item->InvokeVerb(text_variant(name));
}

}  // namespace

ShellScope::ShellScope() { initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

ShellScope::~ShellScope() {
  if (initialised_) CoUninitialize();
}

std::optional<std::string> desktop_folder(std::string& error) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(hr) && path) {
    out = narrow(path);
  } else {
    error = message(hr);
  }
  CoTaskMemFree(path);
  return out;
}

std::string shortcut_file_name(const std::string& name) { return name + ".lnk"; }

ShellError write_shortcut(const std::string& path, const std::string& target, const std::string& description) {
  ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()));
  if (FAILED(hr)) return message(hr);
  if (FAILED(hr = link->SetPath(widen(target).c_str()))) return message(hr);
  if (FAILED(hr = link->SetDescription(widen(description).c_str()))) return message(hr);
  ComPtr<IPersistFile> file;
  if (FAILED(hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put())))) return message(hr);
  if (FAILED(hr = file->Save(widen(path).c_str(), TRUE))) return message(hr);
  return std::nullopt;
}

std::optional<std::string> shortcut_target(const std::string& path, std::string& error) {
  ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()));
  ComPtr<IPersistFile> file;
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
  if (SUCCEEDED(hr)) hr = file->Load(widen(path).c_str(), STGM_READ);
  wchar_t target[MAX_PATH + 1] = {};
  if (SUCCEEDED(hr)) hr = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  if (FAILED(hr)) {
    error = message(hr);
    return std::nullopt;
  }
  return narrow(target);
}

ShellError delete_shortcut(const std::string& path) {
  const std::wstring wide = widen(path);
  if (!DeleteFileW(wide.c_str())) return system_message(GetLastError());
  // A desktop kept in OneDrive does not notice a plain delete.
  SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, wide.c_str(), nullptr);
  return std::nullopt;
}

PinOutcome pin_folder(const std::string& folder, std::string& error) {
  ComPtr<IShellDispatch> shell;
  HRESULT hr = shell_application(shell.put());
  if (FAILED(hr)) {
    error = message(hr);
    return PinOutcome::failed;
  }
  ComPtr<Folder> space;
  if (shell_folder(shell.get(), widen(folder), space.put()) != S_OK || !space) return PinOutcome::not_found;
  ComPtr<Folder2> space2;
  ComPtr<FolderItem> self;
  if (FAILED(hr = space->QueryInterface(IID_Folder2, reinterpret_cast<void**>(space2.put()))) ||
      FAILED(hr = space2->get_Self(self.put())) || !self) {
    error = message(hr);
    return PinOutcome::failed;
  }
  if (FAILED(hr = invoke_verb(self.get(), L"pintohome"))) {
    error = message(hr);
    return PinOutcome::failed;
  }
  return PinOutcome::pinned;
}

void unpin_folder(const std::string& folder) {
  ComPtr<IShellDispatch> shell;
  if (FAILED(shell_application(shell.put()))) return;
  ComPtr<Folder> quick;
  if (shell_folder(shell.get(), QUICK_ACCESS, quick.put()) != S_OK || !quick) return;
  ComPtr<FolderItems> items;
  if (FAILED(quick->Items(items.put())) || !items) return;
  long count = 0;
  if (FAILED(items->get_Count(&count))) return;
  const std::string wanted = normal_folder_path(folder);
  for (long i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    ComPtr<FolderItem> item;
    if (FAILED(items->Item(index, item.put())) || !item) continue;
    BSTR path = nullptr;
    if (FAILED(item->get_Path(&path)) || !path) continue;
    const std::string item_path = narrow(std::wstring(path, SysStringLen(path)));
    SysFreeString(path);
    if (normal_folder_path(item_path) == wanted) {
      invoke_verb(item.get(), L"unpinfromhome");
      return;
    }
  }
}

}  // namespace vellora::platform
