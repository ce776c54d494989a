#include "window_logic/dialogs/user_guide_dialog.h"

#include <string>
#include <string_view>

#include "drive/guide.h"
#include "text/plain_text.h"
#include "voice/voice_defaults.h"

namespace vellora {

namespace {

std::string n(int value) { return std::to_string(value); }

void introduction(PlainText& doc) {
  doc.title("VELLORA USER GUIDE");
  doc.paragraph(
      "Vellora is an accessible desktop front-end for Claude Code, made for people who use a screen "
      "reader. Type in the message box and press Enter, and Claude's reply shows in the conversation "
      "above it.");
  doc.paragraph(
      "By default each reply is spoken as it arrives and the focus stays in the message box, so you "
      "can type your next message straight away. With \"Speak each reply aloud\" switched off "
      "(Ctrl+Shift+S), a short cue plays instead and the focus moves to the start of the new reply, "
      "for you to read. Ctrl+E always returns to the message box, and Ctrl+R goes to the latest "
      "reply.");
  doc.paragraph(
      "The rest of this guide covers getting started and then each menu, with more detail where "
      "Vellora works differently from Claude Code in a terminal.");
}

void getting_started(PlainText& doc) {
  doc.title("GETTING STARTED (ONBOARDING)");
  doc.paragraph(
      "The first time Vellora starts, it takes you through a few steps. Each step is offered once, "
      "except choosing a project folder, which is asked for at every start until you choose one. "
      "Every step stays reachable later from the menus and App settings.");
  doc.step(1,
           "Installing Claude Code. When Claude Code is missing, Vellora offers to install it with "
           "Claude Code's official installer, which needs nothing else on the PC, takes a few minutes "
           "and keeps Claude Code up to date. A copy installed with npm or winget is recognised and "
           "updated its own way. Later, Check for Claude Code updates on the Claude menu does the "
           "same.");
  doc.step(2,
           "Signing in, with the same Claude account you use in the terminal. In the Sign in window, "
           "Continue opens your browser at the sign-in page; once you have signed in, Vellora comes "
           "back to the front and names the account. If the website shows a code for you to paste, "
           "press \"The website showed a code\" and enter it. If the browser does not open, \"The "
           "browser did not open\" puts the sign-in link on the clipboard. If signing in inside "
           "Vellora fails, a terminal is offered instead. If you are already signed in, you are "
           "offered a switch to another account.");
  doc.step(3,
           "Choosing a project folder: a new ClaudeProjects folder in your user folder, which is "
           "recommended, or any other folder. Two check boxes, both ticked, add a shortcut to it on "
           "the desktop and pin it to Quick access. Closing the window without a choice asks again at "
           "the next start. The Projects menu changes the folder later, and the shortcut and the pin "
           "move with it.");
  doc.step(4,
           "The optional features: the Project Launcher and the Voice Assistant, both explained under "
           "the Tools menu below, stay off unless you tick them. Speaking into a Vellora window is not "
           "offered here, because it is already on.");
  doc.paragraph("A short welcome is spoken at the end.");
}

void main_window(PlainText& doc) {
  doc.title("THE MAIN WINDOW");
  doc.paragraph(
      "From top to bottom the window holds the menu bar, the conversation, the message box, the Send "
      "and Stop buttons, and the status bar.");
  doc.paragraph(
      "Read the status bar with your screen reader's own command: NVDA+End in NVDA, Insert+Page Down "
      "in JAWS, or the Narrator key and backslash in Narrator. Its five fields, in order, are:");
  doc.item("Ready or Working.");
  doc.item(
      "How long the current reply has been running, counted in half minutes. It is blank while "
      "Claude is not working.");
  doc.item("The permission mode.");
  doc.item(
      "Your usage: the context, the five-hour limit and the weekly limit, each as a percentage. The "
      "context is the one a new conversation empties; the other two arrive with Claude's first reply "
      "in each window.");
  doc.item("The model, with the effort level when you have chosen one.");
  doc.paragraph(
      "The conversation is a read-only text box. Each message begins with a line naming who is "
      "speaking. In the conversation, single letters move between messages:");
  doc.item("H: the next message.");
  doc.item("2: the next reply from Claude.");
  doc.item("3: the next of your own messages.");
  doc.item("4: the next thinking, tool or system message.");
  doc.item("I: the next list item.");
  doc.item("L: the next list.");
  doc.paragraph(
      "With Shift, each of them goes back instead. From the Send and Stop buttons they move into the "
      "conversation: H to the first message and Shift+H to the latest. In the message box they simply "
      "type.");
  doc.paragraph(
      "A code block opens with a line saying how many lines it has, and closes with \"End of code\". "
      "Enter on a link opens it in your browser and says so; Enter on code copies it. Ctrl+C with "
      "nothing selected copies the code, or the link's address, at the caret.");
  doc.paragraph("Keys to know:");
  doc.item("Alt, then the underlined letters of the menus, reaches every command.");
  doc.item("Enter sends your message, and Shift+Enter starts a new line in it.");
  doc.item("Ctrl+E returns to the message box, and Ctrl+R goes to the latest reply.");
  doc.item("Ctrl+Shift+I inserts a file into your message.");
  doc.item("Ctrl+Shift+Y copies code from Claude's reply.");
  doc.item("Ctrl+Shift+L opens a link from Claude's reply.");
  doc.item(
      "Ctrl+F finds text in the conversation. F3 finds the next match and Shift+F3 the previous one, "
      "going on from the start after the last match, and from the end before the first.");
  doc.item("Ctrl+. stops what Claude is doing.");
  doc.item("Ctrl+Shift+T lists the background tasks.");
  doc.item("Ctrl+Shift+B sends the running command to the background.");
  doc.item("Ctrl+Shift+Z undoes Claude's file changes.");
  doc.item("F12 checks for a new version of Vellora.");
  doc.item("Escape in an approval dialog denies the request, which is the safe default.");
}

void inserting_a_file(PlainText& doc) {
  doc.title("INSERTING A FILE");
  doc.paragraph(
      "Ctrl+Shift+I opens Insert a file. As you type in its search box, the project's files that "
      "match are listed below it, closest first, each read as its name and then its folder, and the "
      "dialog says how many match. Down Arrow reaches the list and Enter inserts the file. A folder "
      "in the list shows what is in it, and an empty search lists the top level of the project. "
      "Browse other folders opens the standard Open dialog, where you can pick one file or several.");
  doc.paragraph(
      "Each file is added at the end of your message as @ followed by its path, as in the terminal, "
      "and Vellora says what it inserted. A file inside the project is named relative to it. Claude "
      "Code reads the file when the message is sent, a picture as a picture and anything else as "
      "text, from any folder and without asking for permission. Deleting the file's name from your "
      "message takes it back out.");
}

void copying_code(PlainText& doc) {
  doc.title("COPYING CODE AND COMMANDS");
  doc.paragraph(
      "Ctrl+Shift+Y copies code from Claude's latest reply. When the reply holds one code block or "
      "command, it goes straight to the clipboard and Vellora names what it copied. When it holds "
      "several, the Copy code dialog lists them with a preview. If the latest reply has no code, the "
      "most recent reply that has some is used. Pressed while you are reading the conversation, it "
      "works on the message at the caret. Whole code blocks and commands written inside a sentence "
      "both count.");
  doc.paragraph(
      "In the conversation, Enter or Ctrl+C copies the code at the caret. Copied text stays on the "
      "clipboard after Vellora closes.");
}

void background_tasks(PlainText& doc) {
  doc.title("BACKGROUND TASKS");
  doc.paragraph(
      "Some work that Claude starts goes on after its reply: a build, a test run, a development "
      "server or an agent. Vellora says when such a task starts, and when it finishes, fails or is "
      "stopped, each with a cue of its own, the error cue for a failure. Speak each reply aloud "
      "decides whether the start and the finish are spoken; the cue and a line in the conversation "
      "come either way.");
  doc.paragraph(
      "Ctrl+Shift+T opens the Background tasks dialog, with one line per task: what it is, its name, "
      "and either running and for how long, or how it ended. Running tasks come first. View output, "
      "or Enter, shows the end of a command's output, up to the last 8 kilobytes, and shows the "
      "latest again when you ask later. Agents have no output. Stop task ends the selected task, and "
      "its line then says so.");
  doc.paragraph(
      "Ctrl+Shift+B sends the command Claude is waiting on to the background, so that you can talk "
      "to Claude while it runs. Claude Code also does this by itself for a long command, and Vellora "
      "tells you when it does.");
  doc.paragraph(
      "Tasks belong to the conversation, so starting a new conversation, resuming another or closing "
      "the window ends them.");
}

void undoing_changes(PlainText& doc) {
  doc.title("UNDOING CLAUDE'S FILE CHANGES");
  doc.paragraph(
      "Claude Code keeps a copy of each file before its file tools change it. Ctrl+Shift+Z lists your "
      "messages, newest first, and choosing one undoes every change from that message on. A preview "
      "first says how many files and lines change and names each file; Cancel is the default button "
      "there, and Undo the changes goes ahead. The result is written into the conversation.");
  doc.paragraph(
      "Changes made by commands stay as they are, the conversation itself is not rewound, and Claude "
      "is not told. Undoing works in a resumed conversation, even back past the point where you "
      "resumed it, but not while Claude is working.");
}

void projects_menu(PlainText& doc) {
  doc.title("PROJECTS MENU");
  doc.paragraph(
      "The Projects menu lists your projects first, one item each, so that the menu opens on the "
      "first project and typing a project's first letter jumps to it. The projects are the folders "
      "in your projects folder.");
  doc.paragraph(
      "Below a separator is the Assistant (Ctrl+Shift+A). It works in a folder of its own, Vellora "
      "Assistant in your Documents folder, with a CLAUDE.md file of standing instructions. Its "
      "conversations are saved and can be resumed, but it never touches a project. It is the same "
      "Assistant the voice key reaches when no Vellora window is in front. Closing its window sends "
      "it back to the notification area while the Voice Assistant is on, or closes it for good while "
      "it is off.");
  doc.paragraph("The Project folder actions submenu holds:");
  doc.item("Create new project (Ctrl+Shift+N). When no projects folder is set, you are asked for one first.");
  doc.item("Open folder as project, which opens any folder in a new window.");
  doc.item(
      "Set projects folder. Its subfolders become the menu's projects, and a desktop shortcut or "
      "Quick access pin that Vellora made moves with it.");
  doc.item("Open projects folder in File Explorer.");
  doc.paragraph(
      "A project opens in a window of its own, except from a window open on the projects folder "
      "itself, which switches to the project instead.");
}

void sessions_menu(PlainText& doc) {
  doc.title("SESSIONS MENU");
  doc.item(
      "New conversation (Ctrl+N), the same as typing /clear. When the conversation has anything in "
      "it, Vellora asks first. The old conversation stays saved.");
  doc.item("Continue last conversation (Ctrl+Shift+C), the most recent one in this folder.");
  doc.item(
      "Resume a conversation: a list of the earlier conversations in this folder, in place of the "
      "terminal's resume picker.");
  doc.item(
      "Remote Control this conversation (Ctrl+Shift+R), a switch you turn on and off, also reached "
      "by typing /rc or /remote-control. It is explained below.");
  doc.item("Insert a file (Ctrl+Shift+I).");
  doc.item("Copy code from Claude's reply (Ctrl+Shift+Y).");
  doc.item(
      "Open a link from Claude's reply (Ctrl+Shift+L): the links of the latest reply, or of the "
      "message at the caret, to open one in your browser.");
  doc.item("Background tasks (Ctrl+Shift+T).");
  doc.item("Undo Claude's file changes (Ctrl+Shift+Z).");
  doc.item(
      "Find in the conversation (Ctrl+F), with Find next (F3) and Find previous (Shift+F3), which go "
      "on from the start after the last match and from the end before the first. It works the same "
      "with every screen reader, including one whose own find does not search a text box.");
  doc.item("Exit (Alt+F4).");
  doc.paragraph(
      "Remote Control lets the Claude app on your phone, or the Claude web app, carry on this "
      "conversation while it stays in the window. The first time, a short explanation is shown. The "
      "conversation is listed under Code in the Claude app and the web app as Vellora, the folder's "
      "name and this PC's name from the Phone tab of App settings, for example \"Vellora: Website on "
      "Study PC\". The link to the session goes to the clipboard, and the window title says "
      "\"Remote Control on\".");
  doc.paragraph(
      "A message sent from either place runs in the window and shows as \"You, remotely\". When "
      "Claude asks for approval, the question shows in both places and the first answer counts. "
      "Remote Control stays on until you switch it off, close the window, or start or resume another "
      "conversation. It needs Remote Control on your Claude account (a Team, Enterprise or Max plan) "
      "and a sign-in with a subscription rather than an API key; otherwise Vellora reads out "
      "Claude's reason.");
}

void claude_menu(PlainText& doc) {
  doc.title("CLAUDE MENU");
  doc.item(
      "Check for Claude Code updates, which also installs Claude Code when it is missing. It updates "
      "Claude Code, not Vellora; Vellora's own check is F12, on the Help menu.");
  doc.item(
      "Claude Code installation report: how Claude Code is installed on this PC, written into the "
      "conversation so that you can read it back and copy it.");
  doc.item("Account info: a read-only window with the signed-in account, its plan and its organisation.");
  doc.item(
      "Log in or change account, as during setup. An open conversation stays as it is and a new one "
      "(Ctrl+N) uses the new account; with no conversation open, the window moves onto the new "
      "account at once. The Sign in window also offers the button \"Use a terminal instead\". Signing "
      "in inside Vellora is for a Claude subscription: Pro, Max, Team or Enterprise. Use the terminal "
      "for a Console account billed by API use, a cloud provider or company single sign-on.");
  doc.item("Read the status bar (Ctrl+Shift+U), which says every field of the status bar.");
  doc.item(
      "Usage (Ctrl+U): how full the context is, then the five-hour and weekly limits with their "
      "reset times. The figures are as fresh as the last reply, and there are none before the first "
      "one. Warnings come by themselves near a limit and at it.");
  doc.item(
      "Open usage page in browser. The browser may be signed in to a different account from "
      "Vellora's; Account info tells you which one Vellora uses.");
  doc.item(
      "Stop what Claude is doing (Ctrl+.), which is also the Stop button. While Claude works the "
      "button is named \"Claude is working. Press Enter to stop.\", and Enter or Space stops it. The "
      "elapsed time stays in the status bar, so that the button's name does not change under you.");
  doc.item("Send the running command to the background (Ctrl+Shift+B).");
  doc.item("Permission mode, Model and Effort, described below.");
  doc.paragraph("Permission mode offers Claude Code's modes under the names the Claude app uses:");
  doc.item("Manual: Claude asks before changing files or running commands.");
  doc.item("Accept edits: file changes go ahead without asking; commands are still asked about.");
  doc.item("Plan: Claude looks and plans but changes nothing until you approve its plan.");
  doc.item("Auto: Claude Code lets the actions it judges safe go ahead, and asks about the rest.");
  doc.item(
      "Bypass permissions: every tool runs without asking, including commands and file changes. It "
      "is switched on only after a confirmation.");
  doc.item(
      "Don't ask: no approval is ever asked. A tool not already allowed in your Claude Code "
      "permission settings is refused, and Claude carries on without it. It is switched on only after "
      "a confirmation.");
  doc.paragraph(
      "Ctrl+P, or Next mode, moves through Manual, Accept edits, Plan and Auto and says the new mode. "
      "It never chooses Bypass permissions or Don't ask, and from either of them it goes back to "
      "Manual. Ctrl+Shift+P, or Toggle Bypass permissions, asks for confirmation and turns Bypass "
      "permissions on; pressed again, it returns to Manual. If Claude Code refuses a mode, Vellora "
      "says why and which mode is still in force. A change made elsewhere, such as from your phone or "
      "by leaving Plan once a plan is approved, is said as well.");
  doc.paragraph(
      "Model offers Default or a model from Claude Code's own list for your account. An item marked "
      "latest follows new releases.");
  doc.paragraph(
      "Effort offers Low, Medium, High, Extra high, Max and Default. Levels the model lacks are shown "
      "unavailable, and so is the whole menu for a model without effort levels, such as Haiku. A "
      "change applies at once.");
}

void tools_menu(PlainText& doc) {
  using namespace voice;
  doc.title("TOOLS MENU");
  doc.paragraph(
      "Self Drive has no item here: you ask for it in the conversation, as its own section above "
      "explains.");
  doc.paragraph(
      "Speaking instead of typing is on by default. Its switch is \"Speak into the Vellora window "
      "that is in front\", on the Voice tab of App settings. Press the voice key with a Vellora "
      "window in front and say what you want: your words are sent to that window as if you had "
      "typed them. The window must be in front when you start talking. With one of Vellora's dialogs "
      "in front, the Voice Assistant answers instead, or you are told that there is nowhere to send "
      "the words.");
  doc.paragraph(
      "The voice key is a double tap of Control by default. It can also be a double tap of Shift, or "
      "a combination: tick any of Control, Alt, Windows and Shift and choose a key to press with "
      "them. A combination needs Control, Alt or Windows in it, and it is tested when you press "
      "Save.");
  doc.paragraph(
      "The first press does not listen yet: it says that speech recognition needs a download of "
      "about " +
      n(DEFAULT_DOWNLOAD_MB) +
      " megabytes, and asks you to press the key again within half a minute to start it. After that "
      "time, the next press asks again.");
  doc.paragraph("The microphone closes " + n(DEFAULT_QUIET_AFTER) + " seconds after you stop talking, or " +
                n(DEFAULT_WAIT_FOR_SPEECH) +
                " seconds after it opens when you say nothing, and the voice key closes it sooner. Both times, "
                "and a slower but more accurate recognition model, are on the Voice tab.");
  doc.paragraph(
      "Tones tell you what the microphone does: a rising tone when it starts listening, a falling "
      "tone when it stops, a longer rise of three notes when the Voice Assistant is about to answer, "
      "and a low double tone when nothing was sent. Speech is recognised on this PC, and nothing is "
      "sent anywhere until it becomes your message.");
  doc.paragraph(
      "Voice Assistant opens a window that explains the Voice Assistant and switches it on or off, "
      "the same switch as on the Voice tab. It is off until you switch it on, and then starts with "
      "Windows. Press the voice key while no Vellora window is in front, and Claude's answer is "
      "spoken aloud, sentence by sentence, in a voice of its own, with a soft tick every " +
      n(BLIP_EVERY) +
      " seconds while Claude works. The voice key silences it, and new words replace a task that is "
      "still running. Saying only \"stop\", \"cancel\" or \"never mind\" stops Claude with a soft "
      "falling tone, in a Vellora window too.");
  doc.paragraph("The first time, the Voice Assistant downloads its natural voice, about " + n(DOWNLOAD_MB) +
                " megabytes, and meanwhile speaks in a Windows voice. Its conversation is the Assistant on the "
                "Projects menu, shown with Ctrl+Shift+A. Saying only \"new conversation\" or \"clear\" starts "
                "a new conversation, and so does a request after " +
                n(DEFAULT_FRESH_AFTER) +
                " minutes of quiet. That time can be changed on the Voice tab, where Never keeps one "
                "conversation.");
  doc.paragraph(
      "When Claude asks for approval, the Voice Assistant asks you aloud. Answer with the voice key "
      "and yes, no or always, or with Control+Windows+Shift+Y for yes, Control+Windows+Shift+N for "
      "no or Control+Windows+Shift+A for always, wherever you are. Always means yes to that tool for "
      "the rest of the conversation, and for a command it switches the conversation to Auto mode. "
      "Anything but a plain yes is a no, and what you said is passed on to Claude. A question left "
      "unanswered is asked once more and then cancelled. Nothing is spoken over you, several "
      "requests are asked one at a time, and tools that only look go ahead without asking.");
  doc.paragraph("On the Voice tab you choose Claude's voice, one of the " + n(static_cast<int>(VOICES.size())) +
                " natural voices or any Windows voice, and its speed; Play sample lets you hear it.");
  doc.paragraph(
      "Project Launcher opens a window that explains the Project Launcher and switches it on or off, "
      "the same switch as on the Phone tab of App settings. It needs a projects folder. The launcher "
      "is a hidden window in the notification area, open on your projects folder with Remote Control "
      "on, and listed in the Claude app under Code as \"Vellora: Project Launcher on\" and this PC's "
      "name, for example \"Vellora: Project Launcher on Study PC\". It starts with the list of your "
      "projects. Ask it for one and it opens the project in a window of its own with Remote Control "
      "on, listed within a few seconds under Vellora, the project's name and the PC's name, such as "
      "\"Vellora: Website on Study PC\". That conversation is where the work happens.");
  doc.paragraph(
      "The launcher only opens projects: it cannot read, change or run anything in them, it saves "
      "nothing, and it stays listed the whole time it is on. A project that is already open gets "
      "Remote Control in its window instead. Any Vellora window can be asked to open a project too; "
      "the new window gets Remote Control only when the window that asked has it on.");
  doc.paragraph(
      "To show the launcher's window, press Windows+B to reach the notification area, move to "
      "Vellora's icon and press the context menu key. Closing the launcher's window puts it back "
      "there. Exit on the icon's menu ends the launcher and the Assistant together, while Exit in the "
      "Assistant's window closes only that window. The PC must stay awake, though a locked screen "
      "is fine.");
  doc.paragraph(
      "App settings (Ctrl+Comma) holds Vellora's preferences on seven tabs: General, Audio cues, Self "
      "Drive, Phone, Voice, Advanced screen reader and Troubleshooting. Ctrl+Tab and Ctrl+Shift+Tab "
      "move between the tabs. Among its settings:");
  doc.item("Show responses only (Ctrl+Shift+F), which hides Claude's tool calls and their output.");
  doc.item("Still show Claude's thinking, while responses only is on.");
  doc.item(
      "Speak each reply aloud (Ctrl+Shift+S). Thinking that is shown is read too, starting with the "
      "word Thinking.");
  doc.item(
      "Play sound cues (Ctrl+B), with which cues play, the sound of the thinking tick that repeats "
      "while Claude works, each style played as you arrow through the list, and the volume of the "
      "cues while Vellora is not in front.");
  doc.item("Let Claude drive apps, on the Self Drive tab.");
  doc.item("The mode a drive runs in when you do not say how, on the same tab.");
  doc.item("Show full path in window title.");
  doc.item(
      "Colour theme: Follow Windows by default, Light or Dark. The conversation, the title bar, the "
      "menus and the status bar change at once, dialogs from the next one you open, and message "
      "boxes stay light.");
  doc.item(
      "Look for a new version of Vellora: once a day by default, once a week, once a month or only "
      "when you ask. F12 always works, and nothing is installed without asking you.");
  doc.item("The two switches of the Advanced screen reader tab, for Narrator and JAWS.");
  doc.item("Log message stream to a file, on the Troubleshooting tab.");
  doc.paragraph(
      "The three shortcuts Ctrl+Shift+F, Ctrl+Shift+S and Ctrl+B work anywhere in Vellora; App "
      "settings is where you find them.");
}

void help_menu(PlainText& doc) {
  doc.title("HELP MENU");
  doc.item("User guide (F1): this guide.");
  doc.item(
      "Check for Vellora updates (F12). Vellora also looks by itself, once a day unless the General "
      "tab of App settings says otherwise, and when it finds a new version it writes and speaks a "
      "line, never interrupting you or installing anything. The offer names the version you run and "
      "the one offered, how old it is and what changed, with the buttons Install now, Skip this "
      "version and Later. Later keeps the offer. Skip this version silences that exact version, "
      "though F12 still offers it. Install now turns the window into a progress view with a bar and "
      "a Cancel button, saying each stage aloud, then closes every Vellora window, installs, and "
      "reopens this window with a line naming the new version. A reply in progress stops, but the "
      "conversation stays.");
  doc.item("Support this app: the page about supporting Vellora's development, in your browser.");
  doc.item("About: what Vellora is, what it is for, and the version you have.");
}

void terminal_commands(PlainText& doc) {
  doc.title("TYPING TERMINAL COMMANDS");
  doc.paragraph(
      "Claude Code's built-in commands that need no interactive picker, such as /compact and /clear, "
      "can be typed as a message. Those that rely on the terminal's picker or display, such as "
      "/model, /config, /permissions and /usage, do not work in Vellora, and the items of the Claude "
      "menu replace them, such as Usage for /usage.");
}

void working_remotely(PlainText& doc) {
  doc.title("A NOTE ON WORKING REMOTELY AND ON OTHER MACHINES");
  doc.paragraph(
      "Vellora runs on the desktop of the machine in front of you and works on that machine's files. "
      "When Claude logs into another server over SSH, that works as it does in the terminal. Vellora "
      "itself cannot be reached from another computer, so for a machine without a screen, or to "
      "connect in from somewhere else, use Claude Code in a terminal over SSH. Vellora is meant to "
      "be installed on each machine you sit at.");
}

std::string build() {
  PlainText doc;
  introduction(doc);
  getting_started(doc);
  main_window(doc);
  inserting_a_file(doc);
  copying_code(doc);
  background_tasks(doc);
  undoing_changes(doc);
  doc.section(selfdrive::guide());
  projects_menu(doc);
  sessions_menu(doc);
  claude_menu(doc);
  tools_menu(doc);
  help_menu(doc);
  terminal_commands(doc);
  working_remotely(doc);
  return doc.text();
}

}  // namespace

const std::string& guide_text() {
  static const std::string text = build();
  return text;
}

}  // namespace vellora
