#include "window_logic/background/engine_role.h"

#include "projects/project_tools.h"

namespace vellora {

void apply_role(engine::EngineSettings& settings, const std::string& role) {
  const bool launcher = role == "launcher";
  // An empty list, not nothing: nothing means every built-in tool.
  settings.builtin_tools =
      launcher ? std::optional<std::vector<std::string>>(std::vector<std::string>{}) : std::nullopt;
  settings.strict_mcp = launcher;
  if (launcher) settings.system_prompt_extra += LAUNCHER_PROMPT;
  settings.stream_text = role == "assistant";
}

}  // namespace vellora
