#include "window_logic/dialogs/signin_dialogs.h"

namespace vellora {
namespace {

std::string trim_breaks(const std::string& text) {
  const char* breaks = "\r\n";
  std::size_t first = text.find_first_not_of(breaks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(breaks) - first + 1);
}

std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> paragraphs(const std::string& text) {
  std::string plain;
  for (char c : text)
    if (c != '\r') plain += c;
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= plain.size()) {
    std::size_t blank = plain.find("\n\n", from);
    std::string part = trim_breaks(plain.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
    if (!part.empty()) out.push_back(part);
    if (blank == std::string::npos) break;
    from = blank + 2;
  }
  return out;
}

std::string waiting_text(const std::string& intro) {
  std::string text = intro.empty() ? "" : intro + "\n\n";
  return text +
         "When you press Continue, your browser opens at the Claude sign-in page. Sign in there and approve access. "
         "Vellora comes back to the front by itself once you are signed in.\n\n"
         "If the website shows a code instead, or the browser does not open, come back here: there is a button for "
         "each.";
}

std::string_view unfinished_reason(bool printed_anything) {
  return printed_anything ? STOPPED_REASON : NOT_STARTED_REASON;
}

bool confirms_sign_in(const nlohmann::json& status) {
  if (!status.is_object()) return false;
  auto logged = status.find("loggedIn");
  return logged != status.end() && logged->is_boolean() && logged->get<bool>();
}

ResultMessage result_message(std::string_view outcome, const std::string& reason, const nlohmann::json& account,
                             const std::string& after_success) {
  if (outcome == SIGNED_IN) {
    std::string who = "your account";
    if (account.is_object() && account.contains("email") && account["email"].is_string() &&
        !account["email"].get<std::string>().empty())
      who = account["email"].get<std::string>();
    std::string text = "You are signed in to Claude as " + who + ".";
    if (!after_success.empty()) text += "\n\n" + after_success;
    return {"Signed in", text, false};
  }
  return {"Sign in did not finish", "Signing in did not finish. " + reason + "\n\n" + std::string(TERMINAL_OFFER),
          true};
}

std::string browser_window_line(std::uintptr_t handle, const std::optional<std::string>& title) {
  if (!title) return "browser window: never took the foreground";
  return "browser window: " + std::to_string(handle) + " " + quoted(*title);
}

std::string return_line(bool page_found, const std::optional<std::string>& focus) {
  return std::string("return to browser: page found=") + (page_found ? "True" : "False") + ", focus on " +
         focus.value_or("unknown");
}

}  // namespace vellora
