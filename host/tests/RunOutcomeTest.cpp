/*
 * Checks that each way a run can end maps to the expected process exit status and printed message.
 */
#include "../common/RunOutcome.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(RunOutcome, StatusAndMessageOfEachWayARunEnds) {
  struct Case {
    pcat::RunResult result;
    int status;
    const char* message;
  };
  // An exited program's code passes through, 7 staying 7, with no message. A hang gives 3 and a
  // crash 4 though the result's code is 0, and an empty message falls back to a general text.
  const Case cases[] = {
      {{pcat::StopReason::Exited, 0, ""}, 0, ""},
      {{pcat::StopReason::Exited, 7, ""}, 7, ""},
      {{pcat::StopReason::Hung, 0, "machine hung: the program polls status port 0x64"},
       3,
       "pcsim: machine hung: the program polls status port 0x64\n"},
      {{pcat::StopReason::Crashed, 0, "crash: INT 09 vector points to 1234:5678"},
       4,
       "pcsim: crash: INT 09 vector points to 1234:5678\n"},
      {{pcat::StopReason::Hung, 0, ""}, 3, "pcsim: machine hung\n"},
      {{pcat::StopReason::Crashed, 0, ""}, 4, "pcsim: machine crashed\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitStatusOf(c.result), c.status) << "message: " << c.result.message;
    EXPECT_EQ(OutcomeMessage(c.result, "pcsim"), c.message) << "message: " << c.result.message;
  }
}

}  // namespace
}  // namespace host
