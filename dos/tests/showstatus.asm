; Writes "status N" and a line end through INT 21h 09h: N the exit status
; of the program that ended last (INT 21h 4Dh, AL). 8086 instructions only,
; so that it runs where the kit's programs refuse to.
        cpu 8086
        org 100h
%include "decimal.inc"
        mov ah, 4Dh
        int 21h
        DECIMAL_AL digits + 3   ; DI: the status's first digit
        mov dx, label
        mov ah, 09h
        int 21h
        mov dx, di
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

label   db 'status $'
digits  db '000', 13, 10, '$'
