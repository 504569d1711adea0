# Start code of the kit's .COM programs.
#
# DOS loads a .COM file at offset 100h of a free segment, with CS, DS, ES
# and SS all pointing at the program segment prefix, SP at the top of the
# segment (FFFEh, lower when less than 64 KB is free) and the direction flag
# as the loader left it. GCC's 16-bit code addresses its stack through ESP
# and calls with 32-bit return addresses, so ESP must be the 16-bit SP with
# its upper half clear.
#
# The sequence: take SP as ESP, clear the direction flag, clear the
# uninitialised data, run the static constructors, call main with the words
# of the command tail, and end with INT 21h function 4Ch and main's result
# as the exit status.

        .code16gcc
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        movzwl  %sp, %esp               # the stack pointer as the compiler's code uses it
        cld                             # string instructions count upwards, as the compiler assumes

        movl    $__bss_start, %edi      # ES:DI: the first byte of .bss (ES is the program segment)
        movl    $__bss_end, %ecx
        subl    %edi, %ecx              # CX: the bytes of .bss
        xorb    %al, %al
        rep stosb                       # clear them

        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi # static constructors, in link order
        jae     2f
        movl    (%esi), %eax
        pushl   %esi                    # the compiler may use ESI; keep the position
        calll   *%eax
        popl    %esi
        addl    $4, %esi
        jmp     1b

2:      subl    $4, %esp                # room for the word table pointer
        pushl   %esp                    # CommandWords(char**& words): the reference is that room
        calll   _ZN3dos12CommandWordsERPPc
        addl    $4, %esp
        popl    %edx                    # EDX: the word table
        pushl   %edx                    # main(argc, argv)
        pushl   %eax
        calll   main

        movb    $0x4C, %ah              # INT 21h 4Ch: end the program, AL (main's result) the exit status
        int     $0x21
        hlt                             # not reached

        .section .note.GNU-stack, "", @progbits
