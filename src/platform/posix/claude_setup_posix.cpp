// Linux: the vendor's shell installer; no script policy; terminals are recorded for tests
// rather than opened.
#include <mutex>

#include "platform/claude_setup.h"
#include "platform/posix/claude_setup_record.h"

namespace vellora::platform {
namespace {
std::mutex mutex;
std::vector<OpenedTerminal> terminals;
bool terminal_answer = true;
}  // namespace

ToolCommand native_install_command() {
  // pipefail: a download that fails must fail the install, not feed bash an empty script.
  return {{"bash", "-c", "set -o pipefail; curl -fsSL https://claude.ai/install.sh | bash"}, "bash"};
}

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
