; MEMHOLE.COM: leaves DOS with one free block of HOLE_KB kilobytes (nasm
; -DHOLE_KB=n) followed by an allocated guard block, and stays resident,
; so that the next program DOS starts gets that small block with the guard's
; memory control block just past it (DOS gives a .COM program the largest
; free block: MS-DOS Programmer's Reference, INT 21h 4Bh; DOSBox,
; src/dos/dos_execute.cpp, DOS_Execute).
;
; The guard holds "KITGUARD", its own size in paragraphs, and the word
; A55Ah up to 64 KB from its start, which MCBCHECK.COM compares afterwards.
; Status 0, or 1 with a line when DOS refused one of the calls.
        cpu 8086
        org 100h

%ifndef HOLE_KB
%error "HOLE_KB: the free block to leave, in kilobytes"
%endif
HOLE_PARAGRAPHS equ HOLE_KB * 64
GUARD_WORDS     equ (10000h - 10) / 2    ; from offset 10 to the end of its first 64 KB
RESIDENT        equ (program_end - $$ + 100h + 15) / 16  ; this program and its PSP, in paragraphs

        cli                     ; its own stack before anything is pushed
        mov sp, stack_top
        sti
        cld
        mov bx, RESIDENT        ; 4Ah: this program's block cut to itself (ES: the PSP)
        mov ah, 4Ah
        int 21h
        jc fail
        mov bx, HOLE_PARAGRAPHS ; 48h: the hole, just above
        mov ah, 48h
        int 21h
        jc fail
        mov [hole], ax
        mov bx, 0FFFFh          ; 48h: the rest of memory as the guard (the first
        mov ah, 48h             ;  call fails and gives the largest block in BX)
        int 21h
        mov ah, 48h
        int 21h
        jc fail
        cmp bx, 1000h           ; the guard must reach 64 KB beyond the hole
        jb fail
        mov es, ax
        xor di, di
        mov si, signature
        mov cx, 8
        rep movsb
        mov ax, bx
        stosw                   ; the guard's size in paragraphs
        mov ax, 0A55Ah
        mov cx, GUARD_WORDS
        rep stosw
        mov es, [hole]          ; 49h: the hole freed
        mov ah, 49h
        int 21h
        jc fail
        mov dx, RESIDENT        ; 31h: resident, the guard kept with it
        mov ax, 3100h
        int 21h

fail:   mov dx, refused
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

signature db 'KITGUARD'
refused   db 'MEMHOLE: DOS refused a memory call', 13, 10, '$'
hole      dw 0
          times 128 dw 0
stack_top:
program_end:
