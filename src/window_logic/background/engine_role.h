// What a window's role changes in the engine it builds: the Project Launcher works with no
// built-in tools and none of the user's own tool servers, only the program's, under its
// standing instructions; the Assistant streams its reply text so that it can speak it while
// it is written; a project window keeps Claude Code's defaults.
#pragma once

#include <string>

#include "engine/engine.h"

namespace vellora {

// Sets the role's built-in tools, tool-server strictness, extra instructions and streaming
// on `settings`; the rest of the settings are left as they are.
void apply_role(engine::EngineSettings& settings, const std::string& role);

}  // namespace vellora
