// Test support: what a test does when something it needs from the machine is
// missing (the sample card, tzdata, /dev/full). On a developer's machine it
// skips; under CI=true it fails, so that a run cannot pass by skipping what
// the setup script should have installed. Use from the test's own thread.
#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace lumivex::test {

// True under CI=true (or CI=1): a missing fixture is a failure there.
inline bool fixtures_required() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value(ci);
  return value == "true" || value == "1";
}

}  // namespace lumivex::test

// Ends the current test (in a function returning void) as skipped, or as
// failed under CI; stream the reason into it:
//   if (!exists(card)) LUMIVEX_FIXTURE_MISSING() << "no sample card at " << card;
#define LUMIVEX_FIXTURE_MISSING()                                                              \
  return GTEST_MESSAGE_("Missing test fixture", ::lumivex::test::fixtures_required()           \
                                                    ? ::testing::TestPartResult::kFatalFailure \
                                                    : ::testing::TestPartResult::kSkip)
