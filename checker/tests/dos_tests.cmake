# The checker's test of VEMO.COM under DOSBox, for the DOS build tree
# (dos/CMakeLists.txt includes this once VEMO.COM is built there): the DOS
# program against the Linux vemo of KIT_HOST_BUILD_DIR on the same files.
# The test reports itself skipped (status 77) where that tree, VEMO.COM or
# DOSBox is missing.
#   VEMO_COM: the path of VEMO.COM in this tree.
add_test(NAME VemoInDosbox
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/dos_vemo_test.sh
          ${KIT_HOST_BUILD_DIR}/checker/vemo ${VEMO_COM} ${CMAKE_CURRENT_LIST_DIR}/golden
          ${PROJECT_SOURCE_DIR}/emulators/dosbox/run-command.sh)
set_tests_properties(VemoInDosbox PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 200 RESOURCE_LOCK emulators)
