// The kit's six keyboard programs by the names the front ends take:
// scanmon, tastkenn, xlattest, ctltest, setprobe, erwtest.
#pragma once

#include <string>
#include <string_view>

#include "../../pcat/Machine.h"

namespace host {

// The program's main routine, or nullptr for a name that is none of the six.
pcat::ProgramMain FindProgram(std::string_view name);

// The six names, separated by ", ", for messages and help texts.
std::string ProgramNameList();

// The message for a name that is none of the six:
// "unknown program 'NAME' (one of scanmon, ...)".
std::string UnknownProgramMessage(std::string_view name);

}  // namespace host
