// The signed update index once verified, and the version order it is judged by.
#include "fuzz_input.h"
#include "selfupdate/download.h"
#include "selfupdate/update_index.h"
#include "selfupdate/update_version.h"

using namespace vellora::selfupdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vellora::fuzz::Input in(data, size);
  const std::string_view a = in.part(), b = in.part();
  const auto first = UpdateVersion::parse(a), second = UpdateVersion::parse(b);
  if (first && second) {
    // The order is never both ways, and equal versions are ordered neither way.
    const UpdateVersion &x = *first, &y = *second;
    if ((x < y && y < x) || x < x || !(x == x)) __builtin_trap();
    if (x == y && (x < y || y < x || x.hash() != y.hash())) __builtin_trap();
  }
  (void)parse_release_date(a);
  if (const auto index = parse_index(in.rest())) (void)file_name_for(index->version);
  return 0;
}
