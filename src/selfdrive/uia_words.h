// The words every Self Drive reading uses for controls: role words by control type, the
// numbered types, one-line text, and case folding for word searches.
#pragma once

#include <string>
#include <string_view>

namespace vellora::selfdrive {

inline constexpr int CONTROL_BUTTON = 50000;
inline constexpr int CONTROL_CHECKBOX = 50002;
inline constexpr int CONTROL_COMBO_BOX = 50003;
inline constexpr int CONTROL_EDIT = 50004;
inline constexpr int CONTROL_IMAGE = 50006;
inline constexpr int CONTROL_LIST_ITEM = 50007;
inline constexpr int CONTROL_LIST = 50008;
inline constexpr int CONTROL_MENU = 50009;
inline constexpr int CONTROL_MENU_BAR = 50010;
inline constexpr int CONTROL_MENU_ITEM = 50011;
inline constexpr int CONTROL_RADIO_BUTTON = 50013;
inline constexpr int CONTROL_SLIDER = 50015;
inline constexpr int CONTROL_SPINNER = 50016;
inline constexpr int CONTROL_STATUS_BAR = 50017;
inline constexpr int CONTROL_TAB = 50018;
inline constexpr int CONTROL_TAB_ITEM = 50019;
inline constexpr int CONTROL_TEXT = 50020;
inline constexpr int CONTROL_TOOLBAR = 50021;
inline constexpr int CONTROL_TREE = 50023;
inline constexpr int CONTROL_TREE_ITEM = 50024;
inline constexpr int CONTROL_GROUP = 50026;
inline constexpr int CONTROL_DATA_GRID = 50028;
inline constexpr int CONTROL_DATA_ITEM = 50029;
inline constexpr int CONTROL_DOCUMENT = 50030;
inline constexpr int CONTROL_SPLIT_BUTTON = 50031;
inline constexpr int CONTROL_WINDOW = 50032;
inline constexpr int CONTROL_PANE = 50033;
inline constexpr int CONTROL_TABLE = 50036;

// The role word of a control type, or "control" for a type without one.
std::string role_word(int control_type);
// The role word, or `fallback` for a type without one.
std::string role_word_or(int control_type, std::string_view fallback);

// Whether a run can act on the type (buttons, fields, items and the like).
bool actionable(int control_type);
// Whether a reading numbers the type: the actionable types and documents.
bool numbered_type(int control_type);

// The word for a toggle state (0, 1, 2): "not checked", "checked", "partly checked" for
// the roles checkbox and menu item; "off", "on" for any other role, and "partly set" for
// a state without a word.
std::string toggle_word(std::string_view role, int state);

// Text as one line: each line break, with the spaces and tabs before it and any whitespace
// after it, becomes one space; the ends are trimmed; past `limit` characters (when
// positive) it is cut there and "..." appended. Tabs and spaces inside a line stay.
std::string one_line(std::string_view text, int limit = 0);

// Text with every run of whitespace (line breaks included) made one space, and trimmed.
std::string single_spaced(std::string_view text);

// Whether the character is whitespace (line breaks included).
bool is_space(char32_t c);

// Whitespace trimmed from both ends.
std::string trimmed(std::string_view text);

// The text case-folded for comparing words in any letter case.
std::string fold_case(std::string_view text);

}  // namespace vellora::selfdrive
