// Around the locator: installing Claude Code, reading its version and how it was installed,
// asking the tool that owns the install for a newer version and updating with it, the
// signed-in account, a terminal for signing in by hand, the script policy, and a plain-text
// report of the installation. Every call that runs an outside command blocks up to that
// command's time-out: run them off the GUI thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellora {

inline constexpr const char* WINGET_ID = "Anthropic.ClaudeCode";
inline constexpr const char* NPM_PKG = "@anthropic-ai/claude-code";

// The install method words.
inline constexpr const char* METHOD_NATIVE = "native";
inline constexpr const char* METHOD_WINGET = "winget";
inline constexpr const char* METHOD_NPM = "npm";
inline constexpr const char* METHOD_OTHER = "other";

// What an install or update action answers: success is a zero exit code; the text is the
// tool's output (standard output, then standard error, trimmed) or why it could not run.
struct ActionResult {
  bool success = false;
  std::string text;
  // The output says PowerShell's script policy stopped the script.
  bool blocked_by_policy = false;
};

// The largest install script accepted.
inline constexpr std::size_t INSTALL_SCRIPT_MAX_BYTES = 1 << 20;

// Where the install script comes from when winget is not there.
struct InstallSource {
  std::string script_url;          // empty: the vendor's published address
  std::string trusted_roots_file;  // empty: the system's roots (tests name their own)
};

// The install script saved in the updates folder, or why it was refused.
struct FetchedScript {
  std::optional<std::string> path;
  std::string error;  // a sentence's end: "the server offered 5000000 bytes, more than ..."
};

// Fetches the install script over HTTPS (certificate and host verified, no answer from
// another host taken, at most INSTALL_SCRIPT_MAX_BYTES, the whole declared length) into
// the updates folder, and logs its SHA-256.
FetchedScript fetch_install_script(const InstallSource& source = {});

// Whether a newer Claude Code exists. "unknown" is never read as "current": a check that
// was not answered must not report an update as absent.
struct UpdateCheck {
  static constexpr const char* AVAILABLE = "available";
  static constexpr const char* CURRENT = "current";
  static constexpr const char* SELF_UPDATING = "self_updating";
  static constexpr const char* UNKNOWN = "unknown";
  std::string status = UNKNOWN;
  std::optional<std::string> version;  // the newer version, with "available" only
};

// The installed version, read from `claude --version`.
struct InstalledVersion {
  std::optional<std::string> version;  // "major.minor.patch", nothing when unreadable
  // `claude` is on the path but PowerShell's script policy stops it from running (kept
  // apart from not being installed).
  bool blocked_by_policy = false;
};

// Installs Claude Code: with winget's hash-checked package when winget is there, else with
// the vendor's install script fetched into the updates folder and run from that file (up
// to 600 s). The script is never piped from the network into a shell.
ActionResult install(const InstallSource& source = {});
// The installed version (up to 15 s).
InstalledVersion installed_version();
// The install method word, or nothing when `claude` is not on the path. `doctor` is the
// doctor lines for a caller that has read them already. Cached for the process until
// forget_detection().
std::optional<std::string> detect_install_method(const std::optional<std::vector<std::string>>& doctor = std::nullopt);
// Asks the tool that installed Claude Code whether a newer version exists.
UpdateCheck check_for_update();
// Updates Claude Code with the tool that installed it (up to 300 s).
ActionResult update();
// Claude Code's own account record (`loggedIn`, `email`, ...) or a record holding only
// `error`, a sentence for the user.
nlohmann::json auth_status();

// Drops every cached detection: where Claude Code is, and how it was installed.
void forget_detection();
// Opens a visible terminal running `command` in `cwd` (empty: the system's choice) that
// stays open after it ends; true when the system started it. The command interpreter reads
// `command` as a command line: pass the program's own text, never outside text.
bool open_claude_terminal(const std::string& cwd = "", const std::string& command = "claude");
// The effective PowerShell script policy ("Restricted", "RemoteSigned", ...), or nothing
// when it cannot be read or the system has none.
std::optional<std::string> execution_policy();
// Whether the program may offer to loosen a policy: only Restricted or Undefined, never one
// an administrator chose (AllSigned) or one already loose.
bool policy_may_be_loosened(const std::optional<std::string>& policy);
// Sets the current user's PowerShell script policy to RemoteSigned; true when the command
// ran and succeeded. Called only after a script policy error was seen and the user agreed.
bool fix_execution_policy();
// Whether the output of a command names PowerShell's script policy as what stopped it.
bool names_script_policy(const std::string& output);
// A plain-text description of the installation, for the conversation (a minute or two).
std::string installation_report();
// Whether update output says a file was in use.
bool is_access_denied(const std::string& output);

// Pure pieces of the above, for callers and tests.
// The first "digits.digits.digits" in the text, or nothing.
std::optional<std::string> find_version(const std::string& text);
// Compares versions number by number: negative, 0 or positive. A version that does not
// split into whole numbers sorts below every other.
int compare_versions(const std::string& a, const std::string& b);
// winget's list output read for WINGET_ID.
UpdateCheck read_winget_list(const std::string& output);
// The install method that doctor's lines name, or nothing when they decide nothing.
std::optional<std::string> method_from_doctor(const std::vector<std::string>& doctor);
// The install method a path's match suggests without asking anything, or nothing when it
// is ambiguous.
std::optional<std::string> method_from_path(const std::string& match);
// The account record read from `claude auth status --json` output.
nlohmann::json read_auth_output(const std::string& out, const std::string& err);

}  // namespace vellora
