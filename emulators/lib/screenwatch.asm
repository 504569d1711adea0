; Screen watch for runs under DOSBox and DOSBox-X, started by the batch file
; before the program under test and left resident.  About once a second,
; from the timer interrupt, it writes the 80x25 text screen (4000 bytes of
; character and attribute pairs from B800:0000) to LIMIT.BIN, so that a
; program still running when the run's time is up leaves its screen behind:
; the emulator's screen memory cannot be read from outside.  It writes only
; when DOS is not busy (the InDOS flag is clear), and a program that keeps
; interrupts disabled gets no timer interrupt, so no screen.
org 100h
        jmp     install

old_timer   dd 0                ; the timer handler before this one
indos       dd 0                ; DOS's InDOS flag
ticks       dw 0                ; timer ticks since the last write
writing     db 0                ; set while a write is in progress
limit_name  db 'LIMIT.BIN', 0
TicksPerWrite equ 18            ; the timer ticks 18.2 times a second

timer:
        pushf                   ; the old handler first: it ends the interrupt
        call    far [cs:old_timer]
        inc     word [cs:ticks]
        cmp     word [cs:ticks], TicksPerWrite
        jb      .done
        cmp     byte [cs:writing], 0
        jne     .done
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    es
        les     bx, [cs:indos]
        cmp     byte [es:bx], 0
        jne     .leave          ; DOS is busy: try again at the next tick
        mov     word [cs:ticks], 0
        mov     byte [cs:writing], 1
        push    cs
        pop     ds
        mov     dx, limit_name  ; create or empty LIMIT.BIN
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .written
        mov     bx, ax
        mov     ax, 0B800h      ; the screen memory as it stands
        mov     ds, ax
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh         ; close
        int     21h
.written:
        mov     byte [cs:writing], 0
.leave:
        pop     es
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
.done:
        iret

; Everything from here on is dropped when the program stays resident.
install:
        mov     ah, 34h         ; ES:BX: the InDOS flag
        int     21h
        mov     [indos], bx
        mov     [indos + 2], es
        mov     ax, 3508h       ; ES:BX: the timer handler in place
        int     21h
        mov     [old_timer], bx
        mov     [old_timer + 2], es
        mov     dx, timer       ; DS:DX: this handler
        mov     ax, 2508h
        int     21h
        mov     dx, (install - $$ + 100h + 15) / 16
        mov     ax, 3100h       ; stay resident, status 0
        int     21h
