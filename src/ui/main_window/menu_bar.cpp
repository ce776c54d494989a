#include "ui/main_window/menu_bar.h"

#include <map>
#include <memory>

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "ui/command_ids.h"
#include "ui/wx_text.h"

namespace vellora::ui {
namespace {

const std::map<Command, int>& ids() {
  using C = Command;
  static const std::map<Command, int> table = {
      {C::new_conversation, ID_NEW_CONVERSATION},
      {C::continue_last, ID_CONTINUE_LAST},
      {C::resume_pick, ID_RESUME_PICK},
      {C::remote_control, ID_REMOTE_CONTROL},
      {C::attach, ID_ATTACH},
      {C::copy_code, ID_COPY_CODE},
      {C::links, ID_LINKS},
      {C::tasks, ID_TASKS},
      {C::rewind, ID_REWIND},
      {C::find, ID_FIND},
      {C::find_next, ID_FIND_NEXT},
      {C::find_previous, ID_FIND_PREVIOUS},
      {C::exit, wxID_EXIT},
      {C::check_update, ID_CHECK_UPDATE},
      {C::install_report, ID_INSTALL_REPORT},
      {C::account_info, ID_ACCOUNT_INFO},
      {C::login_account, ID_LOGIN_ACCOUNT},
      {C::read_status, ID_READ_STATUS},
      {C::view_usage, ID_VIEW_USAGE},
      {C::open_usage_page, ID_OPEN_USAGE_PAGE},
      {C::stop, ID_STOP},
      {C::send_to_background, ID_SEND_TO_BACKGROUND},
      {C::voice_assistant, ID_VOICE_ASSISTANT},
      {C::project_launcher, ID_PROJECT_LAUNCHER},
      {C::app_settings, ID_APP_SETTINGS},
      {C::user_guide, ID_USER_GUIDE},
      {C::check_app_update, ID_CHECK_APP_UPDATE},
      {C::support, ID_SUPPORT},
      {C::about, wxID_ABOUT},
      {C::toggle_sound, ID_SOUND_CUES},
      {C::toggle_speak, ID_SPEAK_RESPONSES},
      {C::toggle_responses_only, ID_RESPONSES_ONLY},
  };
  return table;
}

// The accelerator flags of a key event's modifiers.
int key_flags(const wxKeyEvent& event) {
  int flags = wxACCEL_NORMAL;
  if (event.ControlDown()) flags |= wxACCEL_CTRL;
  if (event.AltDown()) flags |= wxACCEL_ALT;
  if (event.ShiftDown()) flags |= wxACCEL_SHIFT;
  return flags;
}

bool same_key(const wxAcceleratorEntry& entry, int code, int flags) {
  int want = entry.GetKeyCode();
  if (want >= 'a' && want <= 'z') want -= 'a' - 'A';
  return want == code && (entry.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT)) == flags;
}

wxMenuItem* item_with_key(wxMenu* menu, int code, int flags) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (wxMenu* sub = item->GetSubMenu()) {
      if (wxMenuItem* found = item_with_key(sub, code, flags)) return found;
      continue;
    }
    std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
    if (accel && same_key(*accel, code, flags)) return item;
  }
  return nullptr;
}

}  // namespace

int command_id(Command command) { return ids().at(command); }

std::optional<Command> command_of(int id) {
  for (const auto& [command, known] : ids()) {
    if (known == id) return command;
  }
  return std::nullopt;
}

BuiltMenuBar build_menu_bar_from_table(const std::function<void(wxMenu* claude)>& model_menus) {
  BuiltMenuBar built;
  built.bar = new wxMenuBar;
  built.projects = new wxMenu;
  built.bar->Append(built.projects, PROJECTS_MENU_TITLE);
  for (const auto& spec : menu_bar()) {
    auto* menu = new wxMenu;
    for (const auto& entry : spec.entries) {
      switch (entry.kind) {
        case MenuEntry::Kind::item: menu->Append(command_id(entry.command), wx(entry.label), wx(entry.help)); break;
        case MenuEntry::Kind::check:
          built.remote_control = menu->AppendCheckItem(command_id(entry.command), wx(entry.label), wx(entry.help));
          break;
        case MenuEntry::Kind::separator: menu->AppendSeparator(); break;
        case MenuEntry::Kind::model_menus:
          if (model_menus) model_menus(menu);
          break;
      }
    }
    built.bar->Append(menu, wx(spec.title));
  }
  return built;
}

wxAcceleratorTable toggle_accelerators() {
  std::vector<wxAcceleratorEntry> entries;
  for (const auto& toggle : toggle_keys()) {
    wxAcceleratorEntry entry;
    if (entry.FromString(wx(toggle.key))) {
      entry.Set(entry.GetFlags(), entry.GetKeyCode(), command_id(toggle.command));
      entries.push_back(entry);
    }
  }
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

bool run_menu_key(wxFrame& frame, const wxKeyEvent& event) {
  int code = event.GetKeyCode();
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  const int flags = key_flags(event);
  // A key without Ctrl or Alt is a menu key only when it is a function key.
  if (!(flags & (wxACCEL_CTRL | wxACCEL_ALT)) && !(code >= WXK_F1 && code <= WXK_F24)) return false;
  if (wxMenuBar* bar = frame.GetMenuBar()) {
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
      if (wxMenuItem* item = item_with_key(bar->GetMenu(m), code, flags)) {
        // A disabled item's key does nothing, and still reaches no control.
        if (item->IsEnabled()) frame.ProcessCommand(item);
        return true;
      }
    }
  }
  for (const auto& toggle : toggle_keys()) {
    wxAcceleratorEntry entry;
    if (!entry.FromString(wx(toggle.key)) || !same_key(entry, code, flags)) continue;
    wxCommandEvent command(wxEVT_MENU, command_id(toggle.command));
    command.SetEventObject(&frame);
    frame.ProcessWindowEvent(command);
    return true;
  }
  return false;
}

}  // namespace vellora::ui
