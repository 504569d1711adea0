# The start code's emulator tests, for the DOS build tree (dos/CMakeLists.txt
# includes this once the programs are defined). Each reports itself skipped
# (status 77) where its emulator or tools are missing, and takes the
# emulators lock as the other emulator runs do.

# On an 8086 and a 286 (DOSBox-X of the npm package emulators) every program
# writes its one line and ends with status 1; on a 386 VEMO.COM goes past.
add_test(NAME ProcessorCheckInDosboxX
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/old_processor_test.py ${CMAKE_CURRENT_BINARY_DIR})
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
