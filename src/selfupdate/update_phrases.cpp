#include "selfupdate/update_phrases.h"

namespace vellora::selfupdate {

namespace {

std::string count_word(long long n) {
  static const char* words[] = {"zero",  "one",   "two",  "three", "four",   "five",  "six",
                                "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  if (n >= 0 && n <= 12) return words[n];
  return std::to_string(n);
}

}  // namespace

std::string age(std::chrono::year_month_day date, std::chrono::year_month_day today) {
  long long d = (std::chrono::sys_days(today) - std::chrono::sys_days(date)).count();
  if (d <= 0) return "today";
  if (d == 1) return "yesterday";
  if (d < 7) return count_word(d) + " days ago";
  if (d < 14) return "last week";
  if (d < 60) return count_word(d / 7) + " weeks ago";
  return count_word(d / 30) + " months ago";
}

std::string available(const std::string& version) {
  return "Vellora " + version +
         " is available. Press F12 to hear what changed and install it, or carry on and do it later.";
}

std::string confirm_title(const std::string& version) { return "Install Vellora " + version + "?"; }

std::string confirm_heading(const std::string& version) {
  return "A newer Vellora, version " + version + ", is available.";
}

std::string confirm_body(const std::string& running, const UpdateIndex& index, std::chrono::year_month_day today,
                         bool resumes) {
  std::string body = "You are running Vellora " + running + ". Vellora " + index.version.text() + " was released " +
                     age(index.released, today) + ".";
  body += "\n\nWhat changed:\n\n" + index.notes + "\n\n";
  body += "Installing closes every Vellora window, runs the installer, and opens this window again. ";
  body += resumes ? "A reply in progress stops, but this conversation is preserved and will continue automatically "
                    "when the update finishes."
                  : "A reply in progress stops, but the conversation is kept: Continue last conversation on the "
                    "Sessions menu picks it up.";
  return body;
}

std::string up_to_date(const std::string& running) {
  return "You are running Vellora " + running + ", which is the latest version.";
}

std::string skipped(const std::string& version) {
  return "Vellora will not mention " + version + " again. F12 still offers it.";
}

std::string just_updated(const std::string& now, bool resumed) {
  std::string text = "Vellora has updated to " + now + ".";
  if (resumed) text += " Your conversation has been restored, so you can carry on where you left off.";
  return text;
}

std::string update_did_not_take(const std::string& running, const std::string& installer_path) {
  return "The update did not install, and Vellora is still on " + running +
         ". The installer was downloaded and is still at " + installer_path + ", if you want to run it yourself.";
}

std::string settings_status(const std::string& fragment, const std::optional<std::chrono::year_month_day>& last_checked,
                            const std::optional<std::string>& skipped_version, std::chrono::year_month_day today) {
  std::string text = "Vellora looks for a new version " + fragment + ".";
  text += last_checked ? " It last looked " + age(*last_checked, today) + "." : std::string(" It has not looked yet.");
  if (skipped_version && !skipped_version->empty()) text += " You chose to skip " + *skipped_version + ".";
  text += " Press F12, or choose Check for Vellora updates on the Help menu, to look now, whatever this is set to.";
  return text;
}

}  // namespace vellora::selfupdate
