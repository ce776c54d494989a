// Text across the toolkit's edge: the program's UTF-8 strings to wxString and back.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace vellora::ui {

inline wxString wx(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
inline std::string utf8(const wxString& text) { return text.utf8_string(); }

}  // namespace vellora::ui
