#include "ui/dialogs/about_dialog.h"

#include "store/app_version.h"

namespace vellora::ui {
namespace {

// The sections after the version and credit lines: each heading has a blank line before
// and after it.
constexpr const char* SECTIONS = R"(

WHAT VELLORA IS

Vellora is an accessible Windows desktop front-end for Claude Code, built for screen-reader users. It can read Claude's replies aloud as they arrive.

It talks to Claude Code through the agent SDK instead of a terminal, and shows everything in ordinary native Windows controls: a conversation you read like any text box, a message box you type in, and true modal dialogs when Claude needs your approval.

WHAT IT SOLVES

A terminal constantly redraws the screen and uses spinners, live regions and colour codes, so a screen reader cannot reliably tell what is new.

Vellora takes the terminal out of the loop and gives you a normal window that behaves the way NVDA, JAWS, Narrator and other screen readers expect. You read replies at your own pace, and no approval prompt is missed.

HOW IT COMPARES TO THE TERMINAL

For day-to-day work on projects on the machine in front of you, almost nothing is lost. Vellora uses the same Claude account, settings, CLAUDE.md, MCP servers, hooks, skills and custom commands as the terminal.

Remote Control from your phone or the web works in Vellora's own window (the Remote Control item of the Sessions menu), and the Project Launcher on the Phone tab of App settings lets your phone open a project on this PC.

The terminal's interactive pickers (model, permissions, resume) do not work through the agent SDK, so Vellora offers its own accessible versions in its menus. Signing in happens inside Vellora, with a terminal as the fallback.

A headless machine with no screen still needs the terminal over SSH, since Vellora needs a desktop to draw its window on.

A NOTE FROM THE VELLORA TEAM

We wanted to work with Claude Code the way we work with everything else on a computer: with a screen reader, at our own pace, without a terminal redrawing itself under our fingers. Every time a spinner repainted a line or an approval prompt scrolled past unread, the place was lost. So we built the window we wanted to use.

We use Vellora every day: start it in a project folder, type what we want, read Claude's reply line by line in the conversation, and approve or deny each change in a dialog that stays put until it is answered. When something is missing or awkward, tell us, and we fix it.

The Vellora team)";

}  // namespace

std::string about_dialog_text_for(const std::string& version) {
  return "Vellora. " + version + ".\nMade by the Vellora team." + SECTIONS;
}

std::string about_dialog_text() { return about_dialog_text_for(about_text()); }

AboutDialog::AboutDialog(wxWindow* parent)
    : TextDialog(parent, "About Vellora", "About Vellora", "&About:", about_dialog_text(), "About Vellora",
                 wxSize(560, 480)) {}

void show_about(wxWindow* parent) {
  AboutDialog dialog(parent);
  dialog.ShowModal();
}

}  // namespace vellora::ui
