// The words and decisions of the sign-in dialogs, apart from any window: the outcome
// tokens, the dialogs' texts and labels, how a text falls into paragraphs, what the result
// dialog says, and the sign-in log's lines about the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// How a sign-in ended.
inline constexpr std::string_view SIGNED_IN = "signed in";
inline constexpr std::string_view TERMINAL = "terminal";  // the caller opens the terminal
inline constexpr std::string_view CANCELLED = "cancelled";
inline constexpr std::string_view FAILED = "failed";

// Every paragraph is wrapped at this width, in device-independent pixels.
inline constexpr int SIGNIN_WRAP_WIDTH = 500;
// How long and how often the browser is looked for after the sign-in starts.
inline constexpr std::chrono::seconds BROWSER_WATCH{20};
inline constexpr std::chrono::milliseconds BROWSER_LOOK{200};

inline constexpr std::string_view WAITING_LABEL = "Waiting for you to sign in in your browser. Press to return to it";
inline constexpr std::string_view BROWSER_NOT_FOUND_LABEL =
    "Your browser window could not be found. If it did not open, choose The browser did not open. Press to try "
    "again";
inline constexpr std::string_view TERMINAL_OFFER =
    "You can sign in using a terminal instead. It asks which kind of account you have, then opens your browser the "
    "same way. If the browser cannot finish by itself, it shows a code to paste into the terminal.";

// The waiting dialog's buttons and code label.
inline constexpr std::string_view CONTINUE_LABEL = "C&ontinue";
inline constexpr std::string_view TERMINAL_INSTEAD_LABEL = "Use a &terminal instead";
inline constexpr std::string_view SHOWED_CODE_LABEL = "The website &showed a code";
inline constexpr std::string_view NO_BROWSER_LABEL = "The &browser did not open";
inline constexpr std::string_view NO_LINK_YET_LABEL = "No sign-in link yet. The &browser did not open, try again";
inline constexpr std::string_view NO_CLIPBOARD_LABEL =
    "The clipboard could not be opened. The &browser did not open, try again";
inline constexpr std::string_view CODE_FROM_WEBSITE = "&Paste the code from the website here, then press Enter.";
inline constexpr std::string_view LINK_ON_CLIPBOARD =
    "The sign-in link is on your clipboard. Paste it into your browser's address bar and sign in. The website then "
    "shows a code: &paste it here and press Enter.";
// The result dialog's terminal button.
inline constexpr std::string_view SIGN_IN_TERMINAL_LABEL = "Sign in using a &terminal";

// The failure reasons of a finished sign-in.
inline constexpr std::string_view NOT_STARTED_REASON = "Claude Code did not start the sign-in.";
inline constexpr std::string_view STOPPED_REASON = "Claude Code stopped before the sign-in was approved.";
inline constexpr std::string_view NOT_SIGNED_IN_REASON =
    "Claude Code finished, but reports that you are not signed in.";

// The text split at blank lines, each paragraph trimmed of surrounding line breaks; empty
// paragraphs are dropped.
std::vector<std::string> paragraphs(const std::string& text);

// The waiting dialog's text: `intro` and a blank line when given, then what will happen.
std::string waiting_text(const std::string& intro);

// The reason a sign-in that finished unsuccessfully gives.
std::string_view unfinished_reason(bool printed_anything);

// Whether Claude Code's account status says signed in (`loggedIn` exactly true).
bool confirms_sign_in(const nlohmann::json& status);

// What the result dialog shows.
struct ResultMessage {
  std::string title;
  std::string text;
  bool offers_terminal = false;
};

// The result dialog for a sign-in that ended as SIGNED_IN (with `account`) or FAILED
// (with `reason`); `after_success` closes the success message when given.
ResultMessage result_message(std::string_view outcome, const std::string& reason, const nlohmann::json& account,
                             const std::string& after_success);

// The sign-in log's line for the browser window found, or for none ("never took the
// foreground") when `title` is nothing.
std::string browser_window_line(std::uintptr_t handle, const std::optional<std::string>& title);

// The sign-in log's line after a return to the browser.
std::string return_line(bool page_found, const std::optional<std::string>& focus);

}  // namespace vellora
