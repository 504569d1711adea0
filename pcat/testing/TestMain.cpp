// The main of every test program that runs the simulated PC/AT: GoogleTest's
// own, with one addition. An access the machine does not model (a port with
// no device, a command the controller ignores, a vector with nothing behind
// it) fails the test in which it happens, so no test passes on hardware
// behaviour that the simulation only guessed.
#include <string>

#include <gtest/gtest.h>

#include "pcat/Machine.h"

namespace {

void FailOnUnknownAccess(const std::string& description) {
  ADD_FAILURE() << "the simulated machine met an access it does not model: " << description;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  pcat::SetUnknownAccessObserver(FailOnUnknownAccess);
  return RUN_ALL_TESTS();
}
