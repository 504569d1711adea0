# Golden runs: whole runs of a real executable compared byte for byte with
# what they must give. One case is a set of sibling files in one folder:
#
#   NAME.args    the command line, words split as a POSIX shell splits them
#                (quotes, backslashes); empty for none. Every case has one.
#   NAME.stdin   standard input (absent: none, /dev/null)
#   NAME.EXT     any other input file (NAME.c, NAME.script), copied into the
#                run's working folder as input.EXT for the command line to name
#   NAME.stdout  the standard output the run must give
#   NAME.stderr  its standard error (absent: none at all)
#   NAME.report  the report file the program leaves in its working folder,
#                for a suite that names one (absent: the file must not exist)
#   NAME.status  its exit status (absent: 0)
#
# Each run starts in a fresh, empty working folder in the build tree. A part
# that differs is copied beside the expected file as NAME.PART.actual (and
# removed again once the case passes), and a diff with the control bytes
# shown (cat -A) is printed. With the environment variable GOLDEN_UPDATE=1
# the expected files are written instead: read every change before keeping
# it.
#
# add_golden_cases(SUITE Name DIR folder
#                  (RUNNER executable | PROGRAM_DIR folder) [REPORT file])
# adds one CTest test SUITE.NAME per NAME.args in DIR, found again whenever
# a case is added or removed. RUNNER comes before the words of NAME.args;
# with PROGRAM_DIR the first word of NAME.args names an executable there.
# REPORT is the file, relative to the working folder, compared with
# NAME.report.
#
# The same file, run with cmake -P, runs one case: -DCASE=DIR/NAME
# -DWORK_DIR=... and -DRUNNER=... or -DPROGRAM_DIR=..., optionally -DREPORT=...

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(GOLDEN_RUN_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

  function(add_golden_cases)
    cmake_parse_arguments(PARSE_ARGV 0 golden "" "SUITE;DIR;RUNNER;PROGRAM_DIR;REPORT" "")
    if(NOT golden_SUITE OR NOT golden_DIR OR (NOT golden_RUNNER AND NOT golden_PROGRAM_DIR))
      message(FATAL_ERROR "add_golden_cases needs SUITE, DIR and RUNNER or PROGRAM_DIR")
    endif()
    file(GLOB case_args_files CONFIGURE_DEPENDS ${golden_DIR}/*.args)
    foreach(case_args IN LISTS case_args_files)
      get_filename_component(case_name ${case_args} NAME_WLE)
      set(definitions
        -DCASE=${golden_DIR}/${case_name}
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/golden-runs/${golden_SUITE}/${case_name})
      if(golden_RUNNER)
        list(APPEND definitions -DRUNNER=${golden_RUNNER})
      else()
        list(APPEND definitions -DPROGRAM_DIR=${golden_PROGRAM_DIR})
      endif()
      if(golden_REPORT)
        list(APPEND definitions -DREPORT=${golden_REPORT})
      endif()
      add_test(NAME ${golden_SUITE}.${case_name}
        COMMAND ${CMAKE_COMMAND} ${definitions} -P ${GOLDEN_RUN_SCRIPT})
    endforeach()
  endfunction()
  return()
endif()

# ---- One case ----

cmake_policy(VERSION 3.21)

get_filename_component(case_dir ${CASE} DIRECTORY)
get_filename_component(case_name ${CASE} NAME)

file(READ ${CASE}.args args_text)
string(STRIP "${args_text}" args_text)
separate_arguments(args UNIX_COMMAND "${args_text}")
if(DEFINED RUNNER)
  set(command ${RUNNER} ${args})
else()
  list(POP_FRONT args executable)
  set(command ${PROGRAM_DIR}/${executable} ${args})
endif()

# The parts a case may expect; everything else beside NAME.args is input.
set(expected_parts stdout stderr status report)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
file(GLOB case_files ${CASE}.*)
foreach(case_file IN LISTS case_files)
  string(LENGTH "${CASE}." prefix_length)
  string(SUBSTRING "${case_file}" ${prefix_length} -1 extension)
  if(extension MATCHES "^(args|stdin|stdout|stderr|status|report)$" OR extension MATCHES "\\.actual$")
    continue()
  endif()
  file(COPY_FILE ${case_file} ${WORK_DIR}/run/input.${extension})
endforeach()

set(input_file /dev/null)
if(EXISTS ${CASE}.stdin)
  set(input_file ${CASE}.stdin)
endif()
execute_process(
  COMMAND ${command}
  WORKING_DIRECTORY ${WORK_DIR}/run
  INPUT_FILE ${input_file}
  OUTPUT_FILE ${WORK_DIR}/stdout
  ERROR_FILE ${WORK_DIR}/stderr
  RESULT_VARIABLE status)
file(WRITE ${WORK_DIR}/status "${status}\n")

find_program(DIFF_PROGRAM diff)
find_program(CAT_PROGRAM cat)
set(failed FALSE)
foreach(part IN LISTS expected_parts)
  set(expected ${CASE}.${part})
  set(ran ${WORK_DIR}/${part})
  if(part STREQUAL "report")
    if(NOT DEFINED REPORT)
      continue()
    endif()
    set(ran ${WORK_DIR}/run/${REPORT})
  endif()
  # What an absent expected file stands for: no output, status 0, no report.
  set(expected_exists TRUE)
  if(NOT EXISTS ${expected})
    set(expected_exists FALSE)
    set(expected ${WORK_DIR}/${part}.expected)
    if(part STREQUAL "status")
      file(WRITE ${expected} "0\n")
    elseif(NOT part STREQUAL "report")
      file(WRITE ${expected} "")
    endif()
  endif()
  if(part STREQUAL "report" AND NOT expected_exists)
    set(same TRUE)
    if(EXISTS ${ran})
      set(same FALSE)
    endif()
  elseif(part STREQUAL "report" AND NOT EXISTS ${ran})
    set(same FALSE)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${ran}
                    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
    set(same TRUE)
    if(differs)
      set(same FALSE)
    endif()
  endif()

  set(actual ${CASE}.${part}.actual)
  if(same)
    file(REMOVE ${actual})
    continue()
  endif()
  if("$ENV{GOLDEN_UPDATE}" STREQUAL "1")
    file(REMOVE ${actual})
    if(EXISTS ${ran})
      file(READ ${ran} ran_text HEX)
      # An empty standard error and status 0 are what absent files say.
      if(NOT expected_exists AND ran_text STREQUAL "" AND NOT part STREQUAL "report")
        continue()
      endif()
      file(COPY_FILE ${ran} ${CASE}.${part})
    else()
      file(REMOVE ${CASE}.${part})
    endif()
    message(STATUS "updated ${CASE}.${part}")
    continue()
  endif()
  set(failed TRUE)
  if(NOT EXISTS ${ran})
    message("${case_name}.${part}: the run left no ${REPORT}")
    set(ran /dev/null)
  else()
    file(COPY_FILE ${ran} ${actual})
    if(expected_exists OR NOT part STREQUAL "report")
      message("${case_name}.${part} differs from what the run gave (${actual}):")
    else()
      message("${case_name}.${part}: the run left ${REPORT}, none expected (${actual}):")
      set(expected /dev/null)
    endif()
  endif()
  if(DIFF_PROGRAM AND CAT_PROGRAM)
    execute_process(COMMAND ${DIFF_PROGRAM} -u --label "${case_name}.${part} (expected)"
                            --label "${case_name}.${part} (actual)" ${expected} ${ran}
                    COMMAND ${CAT_PROGRAM} -A)
  endif()
endforeach()

if(failed)
  string(JOIN " " command_line ${command})
  message(FATAL_ERROR "golden case ${case_name} failed: ${command_line} (in ${WORK_DIR}/run)")
endif()
