# The two pieces of the DOS hardware layer that C++ cannot express: the
# entry through which the processor reaches the program's interrupt handler,
# and a software interrupt with a register record.
#
# Both are 16-bit code in the program's segment (tiny model: CS = DS = ES =
# SS = the program segment while the program itself runs). The compiler's
# code calls with 32-bit return addresses and keeps its stack in ESP; the
# processor's interrupts push 16-bit FLAGS, CS and IP.

        .code16gcc
        .text

# ---- The keyboard interrupt entry -------------------------------------------
#
# The vector points here (CS:KbdInterruptEntry). The interrupt can come while
# any code runs, the BIOS's or DOS's included, with DS, ES and SS anywhere:
# save every register, make the program's data reachable, switch to a stack
# of the program's own, clear the direction flag, call the handler, restore
# everything and return with IRET. The handler runs with interrupts
# disabled (the processor cleared IF) and the 8259 still serving IRQ 1 until
# the handler's end of interrupt, so the entry is never entered twice at once
# and one saved stack pointer suffices.

        .globl  KbdInterruptEntry
KbdInterruptEntry:
        pushal                          # EAX ECX EDX EBX ESP EBP ESI EDI of the interrupted code
        pushw   %ds                     # its data segments
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %cs, %ax                # the program's segment
        movw    %ax, %ds                # its data
        movw    %ax, %es
        movw    %ss, InterruptedStackSegment   # the interrupted stack, to go back to
        movl    %esp, InterruptedStackPointer
        movw    %ax, %ss                # the handler's own stack (MOV SS holds off
        movl    $HandlerStackTop, %esp  #  interrupts until ESP is loaded too)
        cld                             # string instructions count upwards, as the compiler assumes
        calll   *KbdInterruptHandler    # the program's handler, a plain C++ function
        movw    InterruptedStackSegment, %ss   # back to the interrupted stack
        movl    InterruptedStackPointer, %esp
        popw    %gs                     # the interrupted code's segments
        popw    %fs
        popw    %es
        popw    %ds
        popal                           # and its general registers
        iretw                           # IP, CS and FLAGS as the interrupt pushed them

# ---- Software interrupt with a register record ------------------------------
#
# extern "C" void KbdCallInterrupt(uint8_t number, kbd::Registers* registers)
# (kbd::CallInterrupt in HardwareDosEntry.cpp calls it)
#
# Loads AX, BX, CX, DX, BP, SI, DI, DS and ES from the record, performs INT
# number as the processor does (FLAGS pushed, IF and TF cleared, a far call
# through the vector), and stores all of them and the flags as the handler
# returned them back into the record. A handler may end with IRET, which
# pops the pushed flags, or with RETF 2, which discards them and keeps its
# own; either way the flags after the return are the handler's.
#
# The record's fields are reached through RegistersAx ... RegistersFlags,
# their offsets as the compiler lays out kbd::Registers (HardwareTypes.h),
# which HardwareDosEntry.cpp defines from offsetof.

        .globl  KbdCallInterrupt
KbdCallInterrupt:
        pushl   %ebp                    # the registers the compiler expects kept
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movzbl  20(%esp), %eax          # the interrupt number (first argument)
        movl    24(%esp), %ebx          # the record (second argument)
        movl    %ebx, RecordAddress
        xorw    %cx, %cx                # the vector of `number` in the table at 0000:0000
        movw    %cx, %fs
        shll    $2, %eax
        movl    %fs:(%eax), %ecx
        movl    %ecx, InterruptVector   # offset, then segment

        movw    RegistersAx(%ebx), %ax  # the record into the registers
        movw    RegistersCx(%ebx), %cx
        movw    RegistersDx(%ebx), %dx
        movw    RegistersBp(%ebx), %bp
        movw    RegistersSi(%ebx), %si
        movw    RegistersDi(%ebx), %di
        movw    RegistersEs(%ebx), %es
        pushw   RegistersDs(%ebx)       # DS last but one: it cuts off the record
        movw    RegistersBx(%ebx), %bx
        popw    %ds

        pushfw                          # INT: the flags, then a far call with IF and TF clear
        cli
        lcallw  *%cs:InterruptVector

        pushfw                          # the flags as the handler returned them
        pushw   %ds
        pushw   %bx
        movw    %cs, %bx                # the program's data again
        movw    %bx, %ds
        movl    RecordAddress, %ebx
        movw    %ax, RegistersAx(%ebx)  # the registers into the record
        popw    RegistersBx(%ebx)
        movw    %cx, RegistersCx(%ebx)
        movw    %dx, RegistersDx(%ebx)
        movw    %bp, RegistersBp(%ebx)
        movw    %si, RegistersSi(%ebx)
        movw    %di, RegistersDi(%ebx)
        popw    RegistersDs(%ebx)
        movw    %es, RegistersEs(%ebx)
        popw    RegistersFlags(%ebx)
        movw    %cs, %ax                # ES back to the program segment
        movw    %ax, %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

# ---- Data ---------------------------------------------------------------------

        .data
        .globl  KbdInterruptHandler
        .balign 4
KbdInterruptHandler:       .long 0      # the program's handler, set by HandlerAddress
InterruptedStackPointer:   .long 0      # ESP of the interrupted code
InterruptedStackSegment:   .word 0      # SS of the interrupted code
        .balign 4
InterruptVector:           .long 0      # offset and segment of the vector being called
RecordAddress:             .long 0      # the register record of CallInterrupt

        .bss
        .balign 4
HandlerStack:              .space 1024  # the handler's own stack
HandlerStackTop:

        .section .note.GNU-stack, "", @progbits
