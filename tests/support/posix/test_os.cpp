#include "support/test_os.h"

#include <unistd.h>

namespace vellora::test {

bool runs_as_root() { return ::geteuid() == 0; }

}  // namespace vellora::test
