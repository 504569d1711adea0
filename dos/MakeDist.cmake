# Makes dist/: the .COM files, README.TXT with DOS line ends (CR LF), and a
# 1.44 MB FAT12 floppy image KBDKIT.IMG holding them all, with three reserved
# sectors for the boot menu and the loader that boot-disk.py writes there
# (left out, with mformat's own boot sector, when PYTHON or NASM is empty).
#   cmake -DDIST=dir -DTEXT=README.TXT -DMFORMAT=... -DMCOPY=... -DPROGRAMS=a.COM;b.COM
#         -DPYTHON=... -DNASM=... -DBOOT_DISK=boot-disk.py -DMENU=bootmenu.asm
#         -DLOADER=loader.asm -P MakeDist.cmake
file(MAKE_DIRECTORY ${DIST})
file(COPY ${PROGRAMS} DESTINATION ${DIST})
file(READ ${TEXT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${DIST}/README.TXT "${text}")
set(image ${DIST}/KBDKIT.IMG)
file(REMOVE ${image})
execute_process(COMMAND ${MFORMAT} -C -i ${image} -f 1440 -R 3 -v KBDKIT :: RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mformat failed for ${image}")
endif()
execute_process(COMMAND ${MCOPY} -i ${image} ${PROGRAMS} ${DIST}/README.TXT :: RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mcopy failed for ${image}")
endif()
if(PYTHON AND NASM)
  execute_process(COMMAND ${PYTHON} ${BOOT_DISK} ${image} ${MENU} ${LOADER} ${NASM}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "boot-disk.py failed for ${image}")
  endif()
else()
  message(STATUS "no Python or nasm: ${image} keeps mformat's boot sector")
endif()
