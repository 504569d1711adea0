// The table of the six keyboard diagnostics by name.

#include "Programs.h"

namespace kbd {

const ProgramEntry Programs[ProgramCount] = {
    {"scanmon", ScanmonMain}, {"tastkenn", TastkennMain}, {"xlattest", XlattestMain},
    {"ctltest", CtltestMain}, {"setprobe", SetprobeMain}, {"erwtest", ErwtestMain},
};

}  // namespace kbd
