// The settings store: one JSON object in `settings.json` in the working folder, read at
// every call and written whole, one key at a time, by any thread of any process, without a
// reader ever seeing a half-written file or two savers losing each other's keys.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace vellora {

// Changes with every save by any process: the file's last-write time and size, compared
// only for equality.
using SettingsStamp = platform::FileStamp;

// The value stored under `key`, or `def` when the file is unreadable or lacks the key (a key
// stored as null yields null).
nlohmann::json load_setting(const std::string& key, const nlohmann::json& def = nullptr);

// Stores `value` under `key` (an existing key keeps its place, a new one goes last). Throws
// std::system_error when the file cannot be read or written (the file on disk is then left
// as it was), and std::invalid_argument for a value JSON cannot hold (NaN, invalid UTF-8).
void save_setting(const std::string& key, const nlohmann::json& value);

// The whole settings object; nothing when the file is absent, cannot be read, is not JSON in
// UTF-8, or holds something other than an object (an empty object is not nothing).
std::optional<nlohmann::json> read_settings();

// The stamp of `settings.json`, or nothing while it cannot be examined (absent, say).
std::optional<SettingsStamp> settings_stamp();

// The path of `settings.json` in the working folder.
std::string settings_path();

// The exact text the store writes for an object: 2-space indent, every non-ASCII character
// as a \u escape (surrogate pairs beyond the BMP), ": " after keys, "," ending an item's
// line, floats in their shortest form (fixed from 1e-4 to 1e16), CR LF line ends, no final
// line break. Throws std::invalid_argument for a value JSON cannot hold.
std::string settings_text(const nlohmann::ordered_json& object);

}  // namespace vellora
