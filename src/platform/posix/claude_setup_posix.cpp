// Linux: the vendor's shell installer run from its file; no script policy; terminals are
// recorded for tests rather than opened.
#include <mutex>

#include "platform/claude_setup.h"
#include "platform/posix/claude_setup_record.h"
#include "platform/process.h"

namespace vellora::platform {
namespace {
std::mutex mutex;
std::vector<OpenedTerminal> terminals;
bool terminal_answer = true;
}  // namespace

std::string install_script_url() { return "https://claude.ai/install.sh"; }

std::string install_script_file_name() { return "claude-install.sh"; }

ToolCommand run_install_script_command(const std::string& script_path) { return {{"/bin/bash", script_path}, "bash"}; }

std::optional<std::string> winget_program() { return find_program("winget"); }

std::optional<std::vector<std::string>> read_script_policy_command() { return std::nullopt; }

std::optional<std::vector<std::string>> script_policy_command() { return std::nullopt; }

bool open_terminal(const std::string& cwd, const std::string& command) {
  std::lock_guard lock(mutex);
  terminals.push_back({cwd, command});
  return terminal_answer;
}

std::vector<OpenedTerminal> opened_terminals() {
  std::lock_guard lock(mutex);
  return terminals;
}

void clear_opened_terminals(bool answer) {
  std::lock_guard lock(mutex);
  terminals.clear();
  terminal_answer = answer;
}

}  // namespace vellora::platform
