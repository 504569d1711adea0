/* Link map of the kit's .COM programs: one flat image loaded by DOS at
   offset 100h of the program segment, code first, then constants and
   initialised data, then the uninitialised data, which is not in the file
   and is cleared by the start code. Code, data and stack share the one
   64 KB segment (tiny model); the stack grows down from the top of it. */

OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The least stack left between the end of the data and the top of the
   segment, where DOS puts SP (FFFEh). */
__stack_least = 4096;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    KEEP(*(.rodata.start_messages))   /* the start code's lines */
    *(.rodata .rodata.*)
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.ctors) *(.dtors) }
}

/* What the start code asks of the block DOS gave (PSP:0002): the image,
   its cleared data and the least stack below the word SP starts on, in
   paragraphs; and the same in whole kilobytes, for its message. */
__paragraphs_needed = ABSOLUTE((__bss_end + __stack_least + 2 + 15) / 16);
__kilobytes_needed = ABSOLUTE((__paragraphs_needed + 63) / 64);

ASSERT(__bss_end + __stack_least <= 0xFFFE,
       "image, data and a 4 KB stack do not fit in the 64 KB segment")
