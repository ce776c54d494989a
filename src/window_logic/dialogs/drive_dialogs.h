// The words and the one-answer rule of a drive's two small windows: the pause window, which
// a paused drive shows instead of speaking, and the take-over dialog, where the user types
// what Claude should do instead.
#pragma once

#include <functional>
#include <string>

namespace vellora::drive_dialogs {

inline constexpr const char* PAUSE_TITLE = "Self Drive paused";
inline constexpr const char* PAUSE_LABEL = "What happened";
inline constexpr const char* CONTINUE_BUTTON = "&Continue";
inline constexpr const char* TAKE_OVER_BUTTON = "&Take over";
inline constexpr const char* STOP_BUTTON = "&Stop drive";
inline constexpr int PAUSE_WIDTH = 560;
inline constexpr int PAUSE_HEIGHT = 320;

inline constexpr const char* TAKE_OVER_TITLE = "Take over";
inline constexpr int TAKE_OVER_WIDTH = 520;
inline constexpr int TAKE_OVER_HEIGHT = 380;
inline constexpr int TAKE_OVER_WRAP = 440;

// The take-over box's label: the prompt and how to answer.
std::string take_over_label(const std::string& prompt);

// The instruction as it is sent: without surrounding white space.
std::string correction_of(const std::string& typed);

// A text of several lines on one line of the log, its lines joined by " / ".
std::string one_line(const std::string& text);

// The pause dialog's answers: the first one passes on (logged), any later one, and any after
// the window was taken down, is ignored. Escape and closing the window answer continue.
class PauseAnswer {
 public:
  explicit PauseAnswer(std::function<void(const std::string&)> choose);
  // Passes `answer` on unless one was already given; true when it did.
  bool answer(const std::string& answer);
  // The window was taken down: nothing more passes on.
  void withdraw() { chosen_ = true; }
  bool chosen() const { return chosen_; }

 private:
  std::function<void(const std::string&)> choose_;
  bool chosen_ = false;
};

}  // namespace vellora::drive_dialogs
