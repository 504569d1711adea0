# Runs one golden case and compares what it gives with the expected files,
# byte for byte. The run's outputs go to the current (build) directory, so
# runs from several build trees do not meet; a file that differs is copied
# beside the expected one as NAME.stdout.actual, NAME.stderr.actual or
# NAME.status.actual, and a diff is printed. With the environment variable
# GOLDEN_UPDATE=1 the expected files are overwritten instead (check the
# result before keeping it).
#
#   cmake -DMODE=pcsim -DRUNNER=/path/pcsim -DCASE=/dir/NAME -P RunGolden.cmake
#   cmake -DMODE=piped -DRUNNER_DIR=/dir/of/executables -DCASE=/dir/NAME -P RunGolden.cmake
#
# pcsim: NAME.args is the command line after pcsim; NAME.script, when
# present, comes first as --script NAME.script. piped: NAME.args is the
# executable's name and its arguments; NAME.stdin is its standard input
# (none: empty input). The run's working directory is the case's folder.

get_filename_component(case_dir ${CASE} DIRECTORY)
get_filename_component(case_name ${CASE} NAME)

file(READ ${CASE}.args args_text)
string(STRIP "${args_text}" args_text)
separate_arguments(args UNIX_COMMAND "${args_text}")

if(MODE STREQUAL "pcsim")
  set(command ${RUNNER})
  if(EXISTS ${CASE}.script)
    list(APPEND command --script ${case_name}.script)
  endif()
  list(APPEND command ${args})
  set(input_file /dev/null)
elseif(MODE STREQUAL "piped")
  list(POP_FRONT args executable)
  set(command ${RUNNER_DIR}/${executable} ${args})
  set(input_file /dev/null)
  if(EXISTS ${CASE}.stdin)
    set(input_file ${CASE}.stdin)
  endif()
else()
  message(FATAL_ERROR "MODE must be pcsim or piped")
endif()

get_filename_component(mode_dir ${case_dir} NAME)
set(run_prefix ${CMAKE_CURRENT_BINARY_DIR}/golden-runs/${mode_dir}/${case_name})
get_filename_component(run_dir ${run_prefix} DIRECTORY)
file(MAKE_DIRECTORY ${run_dir})
execute_process(
  COMMAND ${command}
  WORKING_DIRECTORY ${case_dir}
  INPUT_FILE ${input_file}
  OUTPUT_FILE ${run_prefix}.stdout
  ERROR_FILE ${run_prefix}.stderr
  RESULT_VARIABLE status)
file(WRITE ${run_prefix}.status "${status}\n")

# A case without an expected stderr or status expects none and 0.
if(NOT EXISTS ${CASE}.stderr)
  set(expected_stderr ${run_prefix}.no-stderr)
  file(WRITE ${expected_stderr} "")
else()
  set(expected_stderr ${CASE}.stderr)
endif()
if(NOT EXISTS ${CASE}.status)
  set(expected_status ${run_prefix}.zero-status)
  file(WRITE ${expected_status} "0\n")
else()
  set(expected_status ${CASE}.status)
endif()

find_program(DIFF_PROGRAM diff)
set(failed FALSE)
foreach(part stdout stderr status)
  if(part STREQUAL "stdout")
    set(expected ${CASE}.stdout)
  elseif(part STREQUAL "stderr")
    set(expected ${expected_stderr})
  else()
    set(expected ${expected_status})
  endif()
  set(ran ${run_prefix}.${part})
  set(actual ${CASE}.${part}.actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${ran}
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(NOT differs)
    file(REMOVE ${actual})
  elseif("$ENV{GOLDEN_UPDATE}" STREQUAL "1")
    file(COPY_FILE ${ran} ${CASE}.${part})
    message(STATUS "updated ${CASE}.${part}")
  else()
    set(failed TRUE)
    file(COPY_FILE ${ran} ${actual})
    message("${case_name}.${part} differs from what the run gave (${actual}):")
    if(DIFF_PROGRAM)
      execute_process(COMMAND ${DIFF_PROGRAM} -u ${expected} ${ran})
    else()
      file(READ ${ran} actual_text)
      message("${actual_text}")
    endif()
  endif()
endforeach()

if(failed)
  string(JOIN " " command_line ${command})
  message(FATAL_ERROR "golden case ${case_name} failed: ${command_line}")
endif()
