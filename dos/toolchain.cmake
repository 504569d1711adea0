# Toolchain of the DOS build tree: Debian's g++ producing 16-bit real-mode
# code for a 386 or later (GCC's -m16 keeps 32-bit operand and address
# prefixes), freestanding, linked into flat .COM files by com.ld.
#
#   cmake -S . -B build-dos -G Ninja -DCMAKE_TOOLCHAIN_FILE=dos/toolchain.cmake
#   (or: cmake --preset dos)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing can be linked before the start code and the runtime exist.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(KIT_DOS_BUILD ON CACHE BOOL "This tree builds the DOS programs" FORCE)

set(kit_dos_flags
  "-m16 -march=i386 -ffreestanding -fno-pic -fno-asynchronous-unwind-tables"
  " -fno-stack-protector -mgeneral-regs-only -mpreferred-stack-boundary=2"
  " -ffunction-sections -fdata-sections")
string(CONCAT kit_dos_flags ${kit_dos_flags})
set(CMAKE_C_FLAGS_INIT "${kit_dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${kit_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,-m,elf_i386 -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_BUILD_TYPE Release CACHE STRING "DOS programs are built optimised for size")
