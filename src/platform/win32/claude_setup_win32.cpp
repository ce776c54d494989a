#include <windows.h>
#include <shellapi.h>

#include "platform/claude_setup.h"
#include "platform/known_folders.h"
#include "platform/win32/wide.h"

namespace vellora::platform {

ToolCommand native_install_command() {
  // The execution policy is bypassed for this one process only, so the machine's policy
  // cannot block the vendor's script.
  return {{"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
           "irm https://claude.ai/install.ps1 | iex"},
          "Windows PowerShell"};
}

std::optional<std::vector<std::string>> script_policy_command() {
  return std::vector<std::string>{"powershell", "-NonInteractive", "-Command",
                                  "Set-ExecutionPolicy -ExecutionPolicy RemoteSigned -Scope CurrentUser -Force"};
}

bool open_terminal(const std::string& cwd, const std::string& command) {
  // /k keeps the window, and any error text, on screen after the command ends.
  std::wstring parameters = L"/k " + widen(command);
  std::wstring folder = widen(cwd);
  std::wstring interpreter = widen(command_interpreter());
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", interpreter.c_str(), parameters.c_str(),
                                                        folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace vellora::platform
