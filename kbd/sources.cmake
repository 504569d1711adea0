# The keyboard kit's program code above the hardware seam, which both the
# Linux and the DOS builds compile (paths relative to kbd/), and the one
# list of its programs. kbd/CMakeLists.txt, host/CMakeLists.txt and
# dos/CMakeLists.txt read it.

# The six programs by the name of their sequence: kbd/tools/NAME.cpp holds
# kbd::NAMEMain; the program is started as the name in lower case (Linux)
# or in upper case with .COM (DOS).
#   Scanmon   scan-code monitor
#   Tastkenn  keyboard identification
#   Xlattest  translation test
#   Ctltest   controller self-test
#   Setprobe  scan-code-set probe
#   Erwtest   enhanced keyboard BIOS check
set(kbd_programs Scanmon Tastkenn Xlattest Ctltest Setprobe Erwtest)

set(kbd_common_sources
  common/ByteText.cpp
  common/ControllerAccess.cpp
  common/KeyboardCapture.cpp
)
set(kbd_tools_sources ${kbd_programs})
list(TRANSFORM kbd_tools_sources PREPEND tools/)
list(TRANSFORM kbd_tools_sources APPEND .cpp)

# kbd_program_list(DIRECTORY): writes DIRECTORY/kbd/tools/ProgramList.h, the
# mains and the table by name that kbd/tools/Programs.h takes in, from
# kbd_programs; a build puts DIRECTORY on the include path of the kit code.
function(kbd_program_list directory)
  set(declarations "")
  set(entries "")
  foreach(program IN LISTS kbd_programs)
    string(TOLOWER ${program} name)
    string(APPEND declarations "int ${program}Main();\n")
    string(APPEND entries "    {\"${name}\", ${program}Main},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${directory}/kbd/tools/ProgramList.h CONTENT [[
// Made by the build from kbd_programs in kbd/sources.cmake: the keyboard
// programs' mains and their table by name (kbd/tools/Programs.h).
#pragma once

namespace kbd {

@declarations@
inline constexpr ProgramEntry Programs[] = {
@entries@};
inline constexpr int ProgramCount = sizeof Programs / sizeof Programs[0];

}  // namespace kbd
]] @ONLY)
endfunction()
