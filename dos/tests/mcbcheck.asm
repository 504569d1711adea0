; MCBCHECK.COM: walks DOS's chain of memory control blocks (INT 21h 52h:
; the first block's segment is the word before ES:BX) and checks the guard
; block that MEMHOLE.COM left: each block's mark is 'M' or 'Z' up to the
; 'Z', the guard is found, its block still has an owner and its size, and
; its 64 KB of pattern are as written. Writes one line and ends with status
;
; The test runs it under the name of the program it follows, so that DOS
; gives it the same environment and so the same program segment, and it
; leaves out the 8 bytes below the end of that segment, FFF8h-FFFFh: there
; the loader of Debian's DOSBox 0.74-3 puts its SP whatever the block
; (seen here), writes its zero word and the return frame to the program's
; first instruction (src/dos/dos_execute.cpp, DOS_Execute), and an
; interrupt before that instruction pushes its frame. Its own stack it
; takes inside its image before anything else.
        cpu 8086
        org 100h

LOADER_BYTES equ 8

        cli
        mov sp, stack_top
        sti
        cld
        mov ah, 52h
        int 21h
        mov ax, [es:bx-2]       ; the first memory control block
.block: mov es, ax
        mov dl, [es:0]
        cmp dl, 'M'
        je .mark_ok
        cmp dl, 'Z'
        jne broken
.mark_ok:
        mov bx, ax              ; BX: this block's control segment
        inc ax
        mov es, ax              ; ES: its memory
        xor di, di
        mov si, signature
        mov cx, 8
        repe cmpsb
        je .guard
        cmp dl, 'Z'
        je no_guard
        mov es, bx
        mov ax, bx
        add ax, [es:3]          ; the next block: this one, its size, one paragraph
        inc ax
        jmp .block

.guard: push es
        mov es, bx
        mov ax, [es:3]          ; the block's size and owner as MEMHOLE left them
        mov cx, [es:1]
        pop es
        cmp ax, [es:8]
        jne resized
        jcxz freed              ; a free block: no owner any more
        mov ax, es              ; the loader's bytes as an offset in the guard:
        mov dx, cs              ;  FFF8h - (guard - program segment) * 16
        sub ax, dx
        mov cl, 4
        shl ax, cl
        mov bx, 10000h - LOADER_BYTES
        sub bx, ax
        mov di, 10              ; the pattern up to them ...
        mov cx, bx
        sub cx, di
        shr cx, 1
        mov ax, 0A55Ah
        repe scasw
        jne changed
        lea di, [bx + LOADER_BYTES]  ; ... and after them, to 64 KB
        mov cx, di
        neg cx
        shr cx, 1
        repe scasw
        jne changed
        mov dx, intact
        mov al, 0
        jmp finish

broken: mov dx, broken_line
        mov al, 1
        jmp finish
no_guard:
        mov dx, no_guard_line
        mov al, 2
        jmp finish
resized:
        mov dx, resized_line
        mov al, 3
        jmp finish
freed:  mov dx, freed_line
        mov al, 3
        jmp finish
changed:
        mov dx, changed_line
        mov al, 3
finish: push ax
        mov ah, 09h
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h

signature     db 'KITGUARD'
intact        db 'guard block intact', 13, 10, '$'
broken_line   db 'memory control block chain broken', 13, 10, '$'
no_guard_line db 'no guard block', 13, 10, '$'
changed_line  db 'guard block changed: its contents', 13, 10, '$'
resized_line  db 'guard block changed: its size', 13, 10, '$'
freed_line    db 'guard block changed: freed', 13, 10, '$'
              times 128 dw 0
stack_top:
