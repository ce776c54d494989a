// The main window's menu bar as a table: every menu in order, each item's label (an "&"
// before the letter that picks it with Alt, the key after a tab), its help text and the
// command it runs; and the three toggle keys that have no item. The window builds its
// menus and binds its handlers from here, so that an item, its key and an accelerator run
// one handler. No window code here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora {

// Every command of the window, one each.
enum class Command {
  // Sessions
  new_conversation,
  continue_last,
  resume_pick,
  remote_control,
  attach,
  copy_code,
  links,
  tasks,
  rewind,
  find,
  find_next,
  find_previous,
  exit,
  // Claude
  check_update,
  install_report,
  account_info,
  login_account,
  read_status,
  view_usage,
  open_usage_page,
  stop,
  send_to_background,
  // Tools
  voice_assistant,
  project_launcher,
  app_settings,
  // Help
  user_guide,
  check_app_update,
  support,
  about,
  // The accelerator table's toggles
  toggle_sound,
  toggle_speak,
  toggle_responses_only,
};

struct MenuEntry {
  enum class Kind {
    item,         // a command
    check,        // a command shown as a check item, its tick set as the menu opens
    separator,    //
    model_menus,  // the Permission mode, Model and Effort submenus, built by their own owner
  };
  Kind kind = Kind::item;
  Command command = Command::stop;
  const char* label = "";
  const char* help = "";
};

struct Menu {
  const char* title;
  std::vector<MenuEntry> entries;
};

// The Projects menu's title; the menu is first on the bar and its owner fills it.
inline constexpr const char* PROJECTS_MENU_TITLE = "&Projects";

// Sessions, Claude, Tools and Help, left to right (after the Projects menu).
const std::vector<Menu>& menu_bar();

// One accelerator of the window: a key as a menu label writes it, and its command.
struct ToggleKey {
  const char* key;
  Command command;
};
// The accelerator table's only entries: the three toggles without a menu item.
const std::vector<ToggleKey>& toggle_keys();

// The key of a label: the text after its tab, or nothing.
std::optional<std::string> label_key(const std::string& label);

// Every command of the bar and the toggles, once each, in the bar's order then the toggles'.
std::vector<Command> all_commands();

}  // namespace vellora
