#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/process_setup.h"
#include "platform/win32/proc.h"
#include "platform/win32/wide.h"
#include "text/windows_paths.h"

namespace vellora::platform {
namespace {

std::atomic<int> dpi_calls{0}, hide_calls{0}, bundle_calls{0};
std::atomic<bool> bundle_done{false};

bool is_folder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folded(const std::string& path) {
  std::wstring wide = widen(normalise_path(path));
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  std::string text = narrow(wide);
  while (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

}  // namespace

int set_dpi_awareness() {
  ++dpi_calls;
  using ContextFn = BOOL(WINAPI*)(INT_PTR);
  if (auto fn = proc<ContextFn>(system_library(L"user32.dll"), "SetProcessDpiAwarenessContext"))
    if (fn(static_cast<INT_PTR>(-4))) return 1;
  using AwarenessFn = HRESULT(WINAPI*)(int);
  if (auto fn = proc<AwarenessFn>(system_library(L"shcore.dll"), "SetProcessDpiAwareness"))
    if (fn(2) == 0) return 2;
  using AwareFn = BOOL(WINAPI*)();
  if (auto fn = proc<AwareFn>(system_library(L"user32.dll"), "SetProcessDPIAware"))
    if (fn()) return 3;
  return 0;
}

void hide_child_consoles() { ++hide_calls; }

void stop_bundle_leaking_to_children(const std::string& library_folder) {
  ++bundle_calls;
  if (library_folder.empty() || bundle_done.exchange(true)) return;
  std::string prefix = folded(library_folder);
  std::vector<std::string> inside, outside;
  for (const std::string& entry : split_list(env_var("PATH").value_or(""), ';')) {
    if (entry.empty()) continue;
    std::string f = folded(entry);
    bool in = f == prefix ||
              (f.size() > prefix.size() && f.compare(0, prefix.size(), prefix) == 0 && f[prefix.size()] == '\\');
    (in ? inside : outside).push_back(entry);
  }
  using DefaultDirsFn = BOOL(WINAPI*)(DWORD);
  using AddDirFn = void*(WINAPI*)(PCWSTR);
  auto set_default = proc<DefaultDirsFn>(system_library(L"kernel32.dll"), "SetDefaultDllDirectories");
  auto add_dir = proc<AddDirFn>(system_library(L"kernel32.dll"), "AddDllDirectory");
  if (!set_default || !add_dir || !set_default(0x1000)) return;
  if (is_folder(library_folder)) add_dir(widen(library_folder).c_str());
  for (const std::string& entry : inside)
    if (is_folder(entry)) add_dir(widen(entry).c_str());
  SetDllDirectoryW(nullptr);
  std::string kept;
  for (const std::string& entry : outside) kept += (kept.empty() ? "" : ";") + entry;
  set_env_var("PATH", kept);
}

ProcessSetupRecord process_setup_record() { return {dpi_calls, hide_calls, bundle_calls}; }

}  // namespace vellora::platform
