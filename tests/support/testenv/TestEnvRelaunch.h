#pragma once

// For a test that needs a desktop of its own (a Wayland compositor that scripts/test-env starts):
// run outside one, it hands itself over to a run of scripts/test-env that starts it.

namespace qh::test {

// Runs this executable again inside scripts/test-env with QUILLHAVEN_TEST_WAYLAND=`desktop`, on
// the test `testName` (the first argument of a folder's test executable) and this run's own
// arguments. Returns only when that cannot start: the status to end with.
int relaunchInTestEnv(const char *desktop, const char *testName, int argc, char *argv[]);

} // namespace qh::test
