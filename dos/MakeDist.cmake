# Makes dist/: the .COM files, README.TXT with DOS line ends (CR LF), and a
# 1.44 MB FAT12 floppy image KBDKIT.IMG holding them all.
#   cmake -DDIST=dir -DTEXT=README.TXT -DMFORMAT=... -DMCOPY=... -DPROGRAMS=a.COM;b.COM -P MakeDist.cmake
file(MAKE_DIRECTORY ${DIST})
file(COPY ${PROGRAMS} DESTINATION ${DIST})
file(READ ${TEXT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${DIST}/README.TXT "${text}")
set(image ${DIST}/KBDKIT.IMG)
file(REMOVE ${image})
execute_process(COMMAND ${MFORMAT} -C -i ${image} -f 1440 -v KBDKIT :: RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mformat failed for ${image}")
endif()
execute_process(COMMAND ${MCOPY} -i ${image} ${PROGRAMS} ${DIST}/README.TXT :: RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mcopy failed for ${image}")
endif()
