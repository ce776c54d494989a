#include "window_logic/main_window/menu_bar.h"

#include "window_logic/updates/claude_updates.h"

namespace vellora {
namespace {

using K = MenuEntry::Kind;
using C = Command;

constexpr MenuEntry separator() { return {K::separator, C::stop, "", ""}; }

}  // namespace

const std::vector<Menu>& menu_bar() {
  static const std::vector<Menu> menus = {
      {"&Sessions",
       {
           {K::item, C::new_conversation, "New con&versation\tCtrl+N",
            "Clear the chat and start a fresh conversation in this folder"},
           {K::item, C::continue_last, "&Continue last conversation\tCtrl+Shift+C",
            "Resume the most recent conversation in this folder"},
           {K::item, C::resume_pick, "&Resume a conversation...", "Choose a previous conversation to resume"},
           separator(),
           {K::check, C::remote_control, "Re&mote Control this conversation\tCtrl+Shift+R",
            "Let the Claude phone app or the Claude web app at claude.ai/code carry on this conversation"},
           separator(),
           {K::item, C::attach, "&Insert a file...\tCtrl+Shift+I",
            "Search the project for a file, or choose one from any folder, to send to Claude with your message"},
           {K::item, C::copy_code, "Cop&y code from Claude's reply\tCtrl+Shift+Y",
            "Copy a command or code block from Claude's latest reply to the clipboard"},
           {K::item, C::links, "Open a lin&k from Claude's reply...\tCtrl+Shift+L",
            "List the links in Claude's latest reply, or in the message at the cursor, and open one in your "
            "browser"},
           {K::item, C::tasks, "&Background tasks...\tCtrl+Shift+T",
            "List the commands and agents Claude has running in the background, read their output or stop one"},
           {K::item, C::rewind, "&Undo Claude's file changes...\tCtrl+Shift+Z",
            "Put the files Claude changed back as they were before one of your messages"},
           separator(),
           {K::item, C::find, "&Find in the conversation...\tCtrl+F", "Find text in the conversation, from the cursor"},
           {K::item, C::find_next, "Find &next\tF3", "Move to the next place the last search was found"},
           {K::item, C::find_previous, "Find &previous\tShift+F3",
            "Move to the previous place the last search was found"},
           separator(),
           {K::item, C::exit, "E&xit\tAlt+F4", ""},
       }},
      {"&Claude",
       {
           {K::item, C::check_update, CHECK_ITEM_MENU,
            "Check for a newer Claude Code and offer to install it. Vellora's own updates are separate"},
           {K::item, C::install_report, INSTALL_REPORT_ITEM_MENU,
            "Describe how Claude Code is installed on this PC, in the conversation, for troubleshooting"},
           {K::item, C::account_info, "&Account info...", "Show the signed-in Claude account, plan and organisation"},
           {K::item, C::login_account, "&Log in or change account...",
            "Open a terminal to sign in or switch to a different Claude account"},
           {K::item, C::read_status, "Rea&d the status bar\tCtrl+Shift+U",
            "Say everything in the status bar: whether Claude is ready or working, how long, the permission mode, "
            "your usage and the model"},
           {K::item, C::view_usage, "&Usage\tCtrl+U",
            "Say how full this conversation's context is and how much of your five hour and weekly limits is used"},
           {K::item, C::open_usage_page, "Open usage page in &browser",
            "Open your Claude account usage page in the browser"},
           separator(),
           {K::item, C::stop, "&Stop what Claude is doing\tCtrl+.",
            "Interrupt what Claude is currently doing, its reply or a tool it is running"},
           {K::item, C::send_to_background, "Send the running command to the back&ground\tCtrl+Shift+B",
            "Let a long command or agent carry on in the background, so Claude stops waiting for it and you can "
            "talk to it"},
           separator(),
           {K::model_menus, C::stop, "", ""},
       }},
      {"&Tools",
       {
           {K::item, C::voice_assistant, "&Voice Assistant...",
            "Ask the Assistant something out loud while you work in another app"},
           {K::item, C::project_launcher, "&Project Launcher...",
            "Open projects on this PC from the Claude app on your phone or the Claude web app at claude.ai/code"},
           separator(),
           {K::item, C::app_settings, "App &settings...\tCtrl+,",
            "Sound cues, speech, responses-only and troubleshooting options"},
       }},
      {"&Help",
       {
           {K::item, C::user_guide, "&User guide\tF1", "How to use Vellora: onboarding and every menu explained"},
           separator(),
           {K::item, C::check_app_update, "Check for Vellora up&dates\tF12",
            "Check whether a newer version of Vellora exists, read what changed, and install it if you want it"},
           separator(),
           {K::item, C::support, "&Support this app",
            "Open the page about supporting Vellora's development in your browser"},
           {K::item, C::about, "&About", "What Vellora is, what it is for, and the version you have"},
       }},
  };
  return menus;
}

const std::vector<ToggleKey>& toggle_keys() {
  static const std::vector<ToggleKey> keys = {
      {"Ctrl+B", C::toggle_sound},
      {"Ctrl+Shift+S", C::toggle_speak},
      {"Ctrl+Shift+F", C::toggle_responses_only},
  };
  return keys;
}

std::optional<std::string> label_key(const std::string& label) {
  const auto tab = label.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  return label.substr(tab + 1);
}

std::vector<Command> all_commands() {
  std::vector<Command> out;
  for (const auto& menu : menu_bar()) {
    for (const auto& entry : menu.entries) {
      if (entry.kind == K::item || entry.kind == K::check) out.push_back(entry.command);
    }
  }
  for (const auto& toggle : toggle_keys()) out.push_back(toggle.command);
  return out;
}

}  // namespace vellora
