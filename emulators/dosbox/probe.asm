; Keyboard-controller probe, for finding an emulator's start state by
; observation.  With interrupts disabled throughout, it reads the command
; byte (20h), asks the keyboard for its identification (F2h) and its scan-code
; set (F0h 00h), and runs the controller self-test (AAh) and the keyboard
; interface test (ABh).  Every byte that arrives within a bounded wait is shown
; in hexadecimal after the request; "--" marks a request that got no answer
; at all.  The command byte found is written back at the end, since a
; self-test may change it.
org 100h
        cli
        mov si, t_cmd
        call print
        mov al, 20h
        call command
        call replies
        call eol
        mov [found], al
        mov ah, [count]
        mov [count_cmd], ah

        mov si, t_id
        call print
        mov al, 0F2h
        call keyboard
        call replies
        call eol

        mov si, t_set
        call print
        mov al, 0F0h
        call keyboard
        call replies
        xor al, al
        call keyboard
        call replies
        call eol

        mov si, t_self
        call print
        mov al, 0AAh
        call command
        call replies
        call eol

        mov si, t_iface
        call print
        mov al, 0ABh
        call command
        call replies
        call eol

        mov si, t_after
        call print
        mov al, 20h
        call command
        call replies
        call eol

        cmp byte [count_cmd], 0 ; the command byte found goes back
        je .end
        mov al, 60h
        call command
        mov al, [found]
        call keyboard
.end:   sti
        mov ax, 4C00h
        int 21h

; Writes AL to port 64h once the controller's input buffer is empty (or the
; wait has run out).
command:
        push ax
        call input_empty
        pop ax
        out 64h, al
        ret

; Writes AL to port 60h the same way: a byte for the keyboard, or the
; argument of the controller command before it.
keyboard:
        push ax
        call input_empty
        pop ax
        out 60h, al
        ret

input_empty:
        mov dx, 8
.outer: xor cx, cx
.inner: in al, 64h
        test al, 02h
        jz .done
        loop .inner
        dec dx
        jnz .outer
.done:  ret

; Shows every byte that arrives before a wait of about a quarter million
; status reads runs out with none.  Leaves the first byte in AL and the
; number of bytes in [count].
replies:
        mov byte [first], 0FFh
        mov byte [count], 0
.next:  mov dx, 4
.outer: xor cx, cx
.inner: in al, 64h
        test al, 01h
        jnz .byte
        loop .inner
        dec dx
        jnz .outer
        cmp byte [count], 0
        jne .end
        mov si, t_none
        call print
.end:   mov al, [first]
        ret

.byte:  in al, 60h
        cmp byte [count], 0
        jne .show
        mov [first], al
.show:  inc byte [count]
        call hex
        jmp .next

; Ends the line on the screen.
eol:    push ax
        mov si, t_eol
        call print
        pop ax
        ret

; Shows AL as two hexadecimal digits and a blank.
hex:    push ax
        shr al, 4
        call digit
        pop ax
        and al, 0Fh
        call digit
        mov al, ' '
        jmp char
digit:  add al, '0'
        cmp al, '9'
        jbe char
        add al, 7
; Shows the character in AL through the video BIOS, which needs no interrupt.
char:   push ax
        push bx
        push cx
        push dx
        mov ah, 0Eh
        mov bx, 0007h
        int 10h
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; Shows the zero-ended text at SI.
print:  lodsb
        or al, al
        jz .end
        call char
        jmp print
.end:   ret

t_cmd   db 'command byte 20: ', 0
t_id    db 'identify F2: ', 0
t_set   db 'set F0 00: ', 0
t_self  db 'self-test AA: ', 0
t_iface db 'interface test AB: ', 0
t_after db 'command byte after: ', 0
t_none  db '--', 0
t_eol   db 13, 10, 0
found   db 0
first   db 0
count   db 0
count_cmd db 0
