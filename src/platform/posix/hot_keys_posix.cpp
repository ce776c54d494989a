#include "platform/hot_keys.h"

namespace vellora::platform {

std::optional<unsigned long> try_hot_key(int, unsigned, unsigned) { return std::nullopt; }

}  // namespace vellora::platform
