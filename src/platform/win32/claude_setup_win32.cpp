#include <windows.h>
#include <shellapi.h>

#include "platform/claude_setup.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace vellora::platform {

std::string install_script_url() { return "https://claude.ai/install.ps1"; }

std::string install_script_file_name() { return "claude-install.ps1"; }

ToolCommand run_install_script_command(const std::string& script_path) {
  return {{powershell_program(), "-NoProfile", "-NonInteractive", "-File", script_path}, "Windows PowerShell"};
}

std::optional<std::string> winget_program() {
  // winget is an App Execution Alias in the user's WindowsApps folder.
  if (auto local = env_var("LOCALAPPDATA"); local && !local->empty()) {
    const std::string alias = *local + "\\Microsoft\\WindowsApps\\winget.exe";
    if (GetFileAttributesW(widen(alias).c_str()) != INVALID_FILE_ATTRIBUTES) return alias;
  }
  return find_program("winget");
}

std::optional<std::vector<std::string>> read_script_policy_command() {
  return std::vector<std::string>{powershell_program(), "-NoProfile", "-NonInteractive", "-Command",
                                  "Get-ExecutionPolicy"};
}

std::optional<std::vector<std::string>> script_policy_command() {
  return std::vector<std::string>{powershell_program(), "-NoProfile", "-NonInteractive", "-Command",
                                  "Set-ExecutionPolicy -ExecutionPolicy RemoteSigned -Scope CurrentUser -Force"};
}

bool open_terminal(const std::string& cwd, const std::string& command) {
  // The console inherits this environment: the folder it opens in is never searched for
  // the programs its command names.
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
  // /s strips exactly the outer quotes, so a quoted program path inside stays whole; /k
  // keeps the window, and any error text, on screen after the command ends.
  std::wstring parameters = L"/s /k \"" + widen(command) + L"\"";
  std::wstring folder = widen(cwd);
  std::wstring interpreter = widen(command_interpreter());
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", interpreter.c_str(), parameters.c_str(),
                                                        folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace vellora::platform
