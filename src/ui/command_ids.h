// The identifiers of the window's own menu commands, the same in every window of the
// process, so that a menu item, its key and any accelerator run one handler.
#pragma once

#include <wx/defs.h>

namespace vellora::ui {

enum CommandId : int {
  ID_VIEW_USAGE = wxID_HIGHEST + 100,
  ID_READ_STATUS,
  ID_OPEN_USAGE_PAGE,
  ID_CYCLE_MODE,
  ID_TOGGLE_BYPASS,
  ID_SUPPORT,
  ID_ACCOUNT_INFO,
  ID_USER_GUIDE,
  ID_LOGIN_ACCOUNT,
  ID_CHECK_CLAUDE_UPDATES,
  ID_CLAUDE_INSTALL_REPORT,
};

}  // namespace vellora::ui
