// Small text tests shared by the update modules: digit and hex runs, safe file names.
#pragma once
#include <string>
#include <string_view>

#include "text/text_case.h"
#include "text/text_trim.h"

namespace vellora::selfupdate {

// True for one or more of the characters 0 to 9, nothing else.
bool is_ascii_digits(std::string_view text);
// True for exactly `length` characters from 0-9, a-f and A-F.
bool is_hex_of_length(std::string_view text, std::size_t length);
// True when every byte is an ASCII letter, digit, '.' or '-', and there is at least one.
bool is_safe_file_name_part(std::string_view text);

}  // namespace vellora::selfupdate
