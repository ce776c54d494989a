// Self Drive's section of the user guide: what a drive is, how it starts, pauses and
// stops, its modes, rehearsals and silent drives, its keys and where its settings are.
// The same text is the user guide's Self Drive section and the answer of Claude's help
// tool, so the user and Claude read the same words.
#pragma once

#include <string>

namespace vellora::selfdrive {

// The guide's heading line.
inline constexpr const char* GUIDE_TITLE = "SELF DRIVE: LETTING CLAUDE OPERATE AN APP";

// The whole section, its heading first, built once from the Self Drive keys and modes.
const std::string& guide();

}  // namespace vellora::selfdrive
