// Where spoken words go: the destination fixed as the microphone opens (the Assistant, a
// program window in front, or nowhere), and the words offered to a window of another
// program process over the peer pipe, with what the user is told when they were not taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellora {

inline constexpr const char* NO_DESTINATION =
    "No Vellora window is in front. Turn on the Voice Assistant to talk to Claude from any app.";
inline constexpr const char* NO_ANSWER = "The Vellora window in front did not answer, so that was not sent.";
inline constexpr const char* DIALOG_IN_FRONT =
    "A dialog is in front, so what you said was not sent. Close it, then try again.";
inline constexpr const char* WINDOW_GONE = "That window has gone, so there was nowhere to send what you said.";

// A root window and the process that owns it.
struct FrontWindow {
  int pid = 0;
  std::int64_t hwnd = 0;
  bool operator==(const FrontWindow&) const = default;
};

enum class DestinationKind { nowhere, assistant, own_window, other_window };

struct Destination {
  DestinationKind kind = DestinationKind::nowhere;
  FrontWindow window;  // for a window
  bool operator==(const Destination&) const = default;
};

// What the choice is made from, as the microphone opens.
struct DestinationFacts {
  bool assistant_on = false;         // the Voice Assistant switch
  bool assistant_exists = false;     // its window exists
  bool approval_waiting = false;     // one of its spoken approval questions waits
  bool voice_input = false;          // the voice input switch
  std::optional<FrontWindow> front;  // the foreground window's root and its owner
  int own_pid = 0;
  std::vector<int> program_pids;  // the other program processes on the peer pipe
};

// First match: the Assistant with a question waiting; the program window in front (with
// voice input on); the Assistant; nowhere.
Destination choose_destination(const DestinationFacts& facts);

enum class Offered { taken, not_taken, no_answer };

// Offers the words to `window` of another process over the peer pipe (blocking; off the
// GUI thread), and logs the answer to "voice".
Offered offer_words(const FrontWindow& window, const std::string& text);

// What follows an offer: the sentence to say, when there is one. Words a window did not
// take stay untaken (a dialog of its own is in front): they are not rerouted to the
// Assistant, and the user hears why.
std::optional<std::string> after_offer(Offered offered);

}  // namespace vellora
