// What the test fixtures need to know of the machine they run on.
#pragma once

namespace vellora::test {

// Whether the tests run as the system's superuser (Claude Code refuses some options then).
bool runs_as_root();

}  // namespace vellora::test
