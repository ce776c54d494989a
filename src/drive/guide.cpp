#include "drive/guide.h"

#include <string_view>

#include "drive/drive_keys.h"
#include "text/plain_text.h"

namespace vellora::selfdrive {

namespace {

// A key as the guide writes it, from its answer word.
std::string key(std::string_view word) {
  for (const DriveKey& drive_key : DRIVE_KEYS) {
    if (drive_key.word == word) return written_chord(drive_key.spoken);
  }
  return std::string(word);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string build() {
  PlainText doc;
  doc.title(GUIDE_TITLE);
  doc.paragraph(
      "Self Drive lets Claude work another app or a website for you, through the keyboard and the "
      "mouse, saying each step out loud as it goes. It is for apps that your screen reader handles "
      "badly or not at all, and for checking or testing something without doing every step "
      "yourself.");
  doc.paragraph(
      "To start a drive, ask for it in the conversation, for example \"In the mixer app, turn the "
      "microphone input up\" or \"Check that the sign-up form on my website accepts a long name\". "
      "Claude starts the drive itself. At the end it speaks a short summary, hands the keyboard back "
      "to you and returns you to the window you asked from. You can ask Claude what Self Drive is, "
      "or how to stop a drive, at any time.");
  doc.paragraph(
      "Some requests need no drive. Asking Claude to open an app or a web page simply opens it and "
      "leaves it with you, and a question about what the screen shows takes a picture of the window "
      "in front and is answered in the conversation. Neither takes over your keyboard or uses Self "
      "Drive's voice, and both work while Self Drive is switched off.");
  doc.paragraph(
      "During a drive, while the app being driven is in front, Self Drive speaks in its own voice "
      "instead of writing into the Vellora window. Every drive opens by repeating the task and the "
      "mode. A camera shutter sound marks each picture Claude takes of the screen. When one key is "
      "pressed several times, that is announced once, and the presses stop when the item is "
      "reached.");
  doc.paragraph(
      "If another window comes in front, Self Drive will not type into it: it stops and says which "
      "window is in front. A notification is treated differently: Self Drive brings the app back, "
      "says \"A notification took the front\" and carries on, without cutting off your screen reader "
      "while it reads the notification. If you pressed a key yourself, the drive has already paused, "
      "and it never brings the app back for you.");
  doc.paragraph("How much it asks you:");
  doc.item(std::string(MODE_LABELS[0]) +
           ": every step waits for you to continue or skip it. This is the slowest way, and gives you "
           "the most control.");
  doc.item(std::string(MODE_LABELS[1]) +
           ": each step is spoken and then done, and only steps that pay, send, delete or overwrite "
           "wait for you.");
  doc.item(std::string(MODE_LABELS[2]) +
           ": nothing waits, not even what cannot be undone. Use it only for jobs you are happy to "
           "leave running.");
  doc.paragraph(
      "You can say how a drive should run when you ask, for example \"ask me before every step\" or "
      "\"do it unattended\". Otherwise it runs as chosen in App settings, on the Self Drive tab, under "
      "\"When you do not say how, a drive runs as\".");
  doc.paragraph(
      "To hear what Claude would do without anything happening, ask for a rehearsal or a dry run. "
      "The drive then starts with the word Rehearsal instead of the mode, and each action Claude "
      "would take is spoken, but no click, key press or opening happens. Since nothing is pressed, "
      "the app never leaves its first screen, so a rehearsal shows how Claude understands the task "
      "and how it would begin, not the complete job. An app that is not open is opened before the "
      "rehearsal starts. Ask for the real drive afterwards.");
  doc.paragraph(
      "For a drive with no speech, such as recording a demonstration, ask for a silent drive. Self "
      "Drive then says nothing, plays no sounds and never interrupts your screen reader, so only the "
      "app and your screen reader are heard. Each step waits until your screen reader has been quiet "
      "for a second, so nothing it says about the last step is cut off. A silent drive is always "
      "unattended. It still speaks if something goes wrong or the task cannot be finished, and a key "
      "pressed by accident pauses it as in any drive.");
  doc.paragraph(
      "If you will press keys in the app yourself during the drive, say so when you ask. Your key "
      "presses then reach the app without pausing the drive, while any click, with a mouse, a "
      "touchpad or a touch screen, still pauses it. Your screen reader's own click key does not, and "
      "the stop key still stops the drive.");
  doc.paragraph(
      "The Self Drive keys work from anywhere, including inside the app being driven, and all start "
      "with Control, Windows and Shift held down together:");
  doc.item(key(CONTINUE) + ": continue. It approves the step that is waiting, or resumes a paused drive.");
  doc.item(key(SKIP) + ": skip the step that is waiting.");
  doc.item(key(TAKE_OVER) +
           ": take over. Self Drive stops and a box asks what it should do instead. Type an instruction "
           "and press Enter or OK, and Claude carries on with it. Left empty, Claude carries on with no "
           "instruction.");
  doc.item(key(REPEAT) + ": repeat the last thing Self Drive said.");
  doc.item(key(ABORT) + ": stop the drive completely.");
  doc.paragraph(
      "Let go of the keys once you have pressed them. Approving a step carries it out at once, so a "
      "key still held down would reach the app together with it, and with Control and Shift still "
      "down the text or key of the step would turn into a shortcut. Self Drive therefore waits a "
      "moment for the keys to come up, then releases them itself and says so in the step. For the "
      "next step, press the whole chord again rather than holding it.");
  doc.paragraph(
      "Any other key, or a click, pauses a drive in every mode. Shift, Control, Alt or Windows alone "
      "do not, nor does your screen reader's own click key. The key you pressed still reaches the "
      "app in front. A window titled " +
      quoted("Self Drive paused") +
      " opens, saying what Claude last did and what it was about to do, with the buttons Continue, "
      "Take over and Stop drive. It stays quiet until you choose, so you can switch away and back. "
      "Escape continues. After Continue, Claude first looks at the app again, and may choose a "
      "different next step from the one it had planned.");
  doc.paragraph(
      "To turn Self Drive off, untick \"Let Claude drive apps when you ask it to\" in App settings, on "
      "the Self Drive tab. The voice and the speed of Self Drive are there too.");
  return doc.text();
}

}  // namespace

const std::string& guide() {
  static const std::string text = build();
  return text;
}

}  // namespace vellora::selfdrive
