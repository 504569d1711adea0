# The DOS layer's emulator tests, for the DOS build tree (dos/CMakeLists.txt
# includes this once the programs are defined). Each reports itself skipped
# (status 77) where its emulator or tools are missing, and takes the
# emulators lock as the other emulator runs do. The Python tests run under
# Python3_EXECUTABLE, which dos/CMakeLists.txt found for the floppy.

# On an 8086 and a 286 (DOSBox-X of the npm package emulators) every program
# writes its one line and ends with status 1; on a 386 VEMO.COM goes past.
add_test(NAME ProcessorCheckInDosboxX
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/old_processor_test.py ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(ProcessorCheckInDosboxX PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 400 RESOURCE_LOCK emulators)

# VEMO.COM in a block smaller than 64 KB (DOSBox with a resident probe): too
# small, its line and status 2; large enough, its normal run; the memory
# control block and the memory past the block as they were.
add_test(NAME SmallMemoryBlockInDosbox
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/small_block_test.sh $<TARGET_FILE:VEMO.elf>
          ${CMAKE_CURRENT_BINARY_DIR}/VEMO.COM ${PROJECT_SOURCE_DIR}/checker/tests/golden
          ${PROJECT_SOURCE_DIR}/emulators/dosbox/run-command.sh)
set_tests_properties(SmallMemoryBlockInDosbox PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 200 RESOURCE_LOCK emulators)

# WAITTIME.COM: the keyboard programs' millisecond wait against channel 0 and
# the BIOS tick count, in QEMU (SeaBIOS leaves channel 0 in mode 2) and
# DOSBox (mode 3), as found and with channel 0 at 1 kHz. Defined after the
# dist target, so that the test program stays off the floppy and the checks.
kit_dos_program(WAITTIME LANGUAGE English ${CMAKE_CURRENT_LIST_DIR}/WaitTime.cpp
  LIBRARIES kbd_common_dos dos_hardware)
add_test(NAME DosWaitTimes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wait_times_test.py
          ${CMAKE_CURRENT_BINARY_DIR}/WAITTIME.COM ${PROJECT_SOURCE_DIR}/emulators)
set_tests_properties(DosWaitTimes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK emulators)

# The console in 80 x 25, 80 x 50 and 132 x 43 text and in a graphics mode:
# ERWTEST.COM under DOSBox after a fixture that sets the mode.
add_test(NAME DosConsoleModes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/console_test.py
          $<TARGET_FILE_DIR:ERWTEST.elf>/ERWTEST.COM ${CMAKE_CURRENT_LIST_DIR}/fixtures
          ${PROJECT_SOURCE_DIR}/emulators/dosbox/run-command.sh)
set_tests_properties(DosConsoleModes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK emulators)

# KBDKIT.IMG of the dist target: read by mtools and DOSBox, booted by QEMU
# into its menu, which runs the chosen program.
add_test(NAME DosBootMenu
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/boot_menu_test.py
          ${CMAKE_BINARY_DIR}/dist ${PROJECT_SOURCE_DIR}/emulators/dosbox/run-command.sh)
set_tests_properties(DosBootMenu PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK emulators)
