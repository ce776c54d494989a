#include "support/test_os.h"

namespace vellora::test {

// Claude Code's refusal to skip permission prompts for the superuser is a Unix one.
bool runs_as_root() { return false; }

}  // namespace vellora::test
