// The program's settings, described once: each key with its kind, its default, and where
// App settings shows it (page and label). The window, the dialog and the start-up read
// through the typed readers below, which never throw: a value of the wrong kind, a missing
// key and an unreadable file all give the key's default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellora::app_settings {

enum class Kind { flag, text, number, record, list, any };

struct Entry {
  const char* key;
  Kind kind;
  nlohmann::json fallback;  // the default
  const char* page;         // App settings' page, or "" where the dialog does not show it
  const char* label;        // the control's label with its access key, or ""
};

// Every key, in App settings' order of pages and controls, then the program's own.
const std::vector<Entry>& table();

// The entry of `key`; a key missing from the table is a fault of the program (it throws
// std::logic_error), never of the user's file.
const Entry& entry(std::string_view key);

// The stored value when it has the key's kind, else the default.
nlohmann::json value(std::string_view key);
bool flag(std::string_view key);
std::string text(std::string_view key);
// A number truncated toward zero; the default when the stored value is no number.
int number(std::string_view key);

// App settings' label of `key`.
std::string label(std::string_view key);

// The screen-reader switches of the Advanced screen reader page, in order.
inline constexpr const char* NARRATOR_QUIET_CARET = "narrator_quiet_caret";
inline constexpr const char* ENTRY_LINE = "entry_line";
inline constexpr const char* READER_SWITCHES[] = {NARRATOR_QUIET_CARET, ENTRY_LINE};

}  // namespace vellora::app_settings
