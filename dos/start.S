# Start code of the kit's .COM programs.
#
# DOS loads a .COM file at offset 100h of a free block, with CS, DS, ES and
# SS all pointing at the program segment prefix, SP near the top of the
# segment and the direction flag as the loader left it. The block need not
# hold 64 KB: DOS gives a .COM the largest free block, and when that is
# smaller than 64 KB it still loads the program if the file fits (DOSBox,
# src/dos/dos_execute.cpp, DOS_Execute: minsize falls from 1000h paragraphs
# to the file's size and 200h bytes; the source puts SP on the block's last
# word then, but Debian's DOSBox 0.74-3 leaves it at FFFEh, seen here).
# PSP:0002 holds the segment just past the block (MS-DOS Programmer's
# Reference, program segment prefix; DOS_Execute's SetupPSP writes
# pspseg + memsize there).
#
# The sequence:
#   1. The block: measured from PSP:0002 before anything is written. SP is
#      put on the block's last word (FFFEh when the block holds the whole
#      segment). A block too small for the image, its cleared data and the
#      least stack of com.ld ends the program with a line and status 2.
#      Interrupts stay off until SP is inside the block, so that no
#      interrupt frame lands on a loader's SP beyond it.
#   2. The processor: GCC's 16-bit code is 386 code, so everything up to
#      here is 8086 code. An 8086, 8088 or 80186 keeps FLAGS bits 12-15 set
#      whatever POPF gives them; a 286 in real mode keeps them clear; a 386
#      lets them be changed (Intel, "Intel Processor Identification and the
#      CPUID Instruction", AP-485, the FLAGS test; DOSBox-X models it the
#      same way per cputype, src/cpu/cpu.cpp, CPU_SetFlags). Older than a
#      386: a line and status 1.
#   3. The program: SP as ESP, direction flag clear, .bss cleared, static
#      constructors run, main called with the words of the command tail,
#      its result the exit status.
#
# Both lines go through INT 21h 09h in the program's own language; they are
# made per program from StartMessages.S.in (StartProcessorMessage,
# StartMemoryMessage, StartMemoryMessageEnd). Every end of every program,
# main's return, DosExit (RealMode.h) and these two, goes through the one
# INT 21h 4Ch at ExitWithStatus.

        .set    PspBlockEnd, 0x02       # PSP word: the segment just past the program's block
        .set    WholeSegment, 0x1000    # paragraphs in 64 KB
        .set    StatusOldProcessor, 1
        .set    StatusTooLittleMemory, 2

        .code16                         # 8086 instructions only, up to Start386
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        # ---- 1. The block DOS gave --------------------------------------------
        cli                             # no interrupt frame on the loader's SP until SP is
                                        #  known to be inside the block
        movw    PspBlockEnd, %ax        # DS is the PSP
        movw    %cs, %bx
        subw    %bx, %ax                # AX: paragraphs of the block (modulo 64K: a block
                                        #  that ends at 1 MB reads 0000h, and still counts right)
        movw    $0xFFFE, %sp
        cmpw    $WholeSegment, %ax
        jae     1f
        movw    %ax, %dx                # less than 64 KB: SP on the block's last word
        movb    $4, %cl
        shlw    %cl, %dx
        decw    %dx
        decw    %dx
        movw    %dx, %sp
1:      sti                             # DOS starts a program with interrupts enabled
        cmpw    $__paragraphs_needed, %ax
        jb      TooLittleMemory

        # ---- 2. The processor ---------------------------------------------------
        pushfw
        popw    %si                     # SI: the flags as found
        movw    %si, %ax
        andw    $0x0FFF, %ax            # bits 12-15 cleared ...
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax            # ... and all four still set: 8086, 8088, 80186
        je      OldProcessor
        movw    %si, %ax
        orw     $0xF000, %ax            # bits 12-15 set ...
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %si                     # the flags back as found
        popfw
        testw   $0xF000, %ax            # ... and all four still clear: a 286 in real mode
        jz      OldProcessor
        jmp     Start386

OldProcessor:
        movw    $StartProcessorMessage, %dx
        movb    $0x09, %ah              # INT 21h 09h: the text at DS:DX up to '$'
        int     $0x21
        movb    $StatusOldProcessor, %al
        jmp     ExitWithStatus

# SP stands inside the block here, so the stack that INT 21h uses does too.
TooLittleMemory:
        movw    $StartMemoryMessage, %dx  # "... needs "
        movb    $0x09, %ah
        int     $0x21
        movw    $__kilobytes_needed, %ax  # at most 64: one or two digits
        movb    $10, %bl
        divb    %bl                     # AL tens, AH ones
        movb    %ah, %bh
        testb   %al, %al
        jz      2f
        movb    %al, %dl
        addb    $'0', %dl
        movb    $0x02, %ah              # INT 21h 02h: the character in DL
        int     $0x21
2:      movb    %bh, %dl
        addb    $'0', %dl
        movb    $0x02, %ah
        int     $0x21
        movw    $StartMemoryMessageEnd, %dx  # " KB."
        movb    $0x09, %ah
        int     $0x21
        movb    $StatusTooLittleMemory, %al

# The one end of every program: INT 21h 4Ch with AL as the exit status.
ExitWithStatus:
        movb    $0x4C, %ah
        int     $0x21
        hlt                             # not reached

        # ---- 3. The program, on a 386 or later -----------------------------
        .code16gcc
Start386:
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
        jmp     ExitWithStatus          # AL: main's result

# extern "C" [[noreturn]] void DosExit(uint8_t status) (RealMode.h): the
# program's end from anywhere in its code.
        .globl  DosExit
DosExit:
        movb    4(%esp), %al            # the status, above the 32-bit return address
        jmp     ExitWithStatus

        .section .note.GNU-stack, "", @progbits
