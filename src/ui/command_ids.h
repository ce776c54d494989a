// The identifiers of the window's own menu commands, the same in every window of the
// process, so that a menu item, its key and any accelerator run one handler. Exit and About
// take the toolkit's standard identifiers.
#pragma once

#include <optional>

#include <wx/defs.h>

#include "window_logic/main_window/menu_bar.h"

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
  ID_STOP,
  ID_SOUND_CUES,
  ID_SPEAK_RESPONSES,
  ID_RESPONSES_ONLY,
  ID_CONTINUE_LAST,
  ID_RESUME_PICK,
  ID_CHECK_UPDATE,
  ID_CHECK_APP_UPDATE,
  ID_INSTALL_REPORT,
  ID_LOGIN_ACCOUNT,
  ID_REMOTE_CONTROL,
  ID_VOICE_ASSISTANT,
  ID_PROJECT_LAUNCHER,
  ID_NEW_CONVERSATION,
  ID_APP_SETTINGS,
  ID_COPY_CODE,
  ID_LINKS,
  ID_FIND,
  ID_FIND_NEXT,
  ID_FIND_PREVIOUS,
  ID_TASKS,
  ID_SEND_TO_BACKGROUND,
  ID_REWIND,
  ID_ATTACH,
};

// The identifier of a command, and the command of an identifier.
int command_id(Command command);
std::optional<Command> command_of(int id);

}  // namespace vellora::ui
