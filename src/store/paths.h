// The working folder of the program's files (settings, locks, logs, updates) and its
// subfolders, each created whenever it is missing, at every call; nothing is cached.
#pragma once

#include <optional>
#include <string>

namespace vellora {

// The working folder `Vellora` under LOCALAPPDATA (or the home folder when that is unset or
// empty), created if missing; the former folder `Corvantine` is carried over when only it
// exists. Throws std::filesystem::filesystem_error when the folder cannot be made.
std::string app_data_dir();

// Why the former folder could not be carried over, once, for the caller to log (the paths
// themselves write no log, which lives in one of them).
std::optional<std::string> take_carry_over_problem();

// The `locks` subfolder, created (with the working folder) if missing.
std::string lock_dir();

// The `logs` subfolder, created (with the working folder) if missing.
std::string logs_dir();

// The `updates` subfolder, created (with the working folder) if missing.
std::string updates_dir();

// The path of the older layout's `general-chat` folder in the working folder; never created.
std::string legacy_general_chat_dir();

}  // namespace vellora
