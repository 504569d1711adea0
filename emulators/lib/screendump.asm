; Screen dump for runs under DOSBox, run by the batch file right after the
; program under test.  Writes the 80x25 text screen as it stands (4000 bytes
; of character and attribute pairs from B800:0000) to SCREEN.BIN and the
; exit status of the program before it, as decimal digits, to STATUS.TXT.
; DOSBox's own DOS keeps the status of the last program that ended for
; INT 21h function 4Dh, which is how this program learns it.
org 100h
%include "decimal.inc"
        mov ah, 4Dh             ; status of the program that ended last
        int 21h
        mov [status], al

        mov dx, screen_name     ; SCREEN.BIN: the screen memory as it stands
        call create
        push ds
        mov ax, 0B800h
        mov ds, ax
        xor dx, dx
        mov cx, 4000
        mov ah, 40h
        int 21h
        pop ds
        call close

        mov al, [status]        ; the status as up to three decimal digits
        DECIMAL_AL digits + 3
        mov dx, status_name
        call create
        mov dx, di
        mov cx, digits + 3
        sub cx, di
        mov ah, 40h
        int 21h
        call close

        mov ax, 4C00h
        int 21h

; Creates (or empties) the file named at DS:DX; leaves its handle in BX.
create: xor cx, cx
        mov ah, 3Ch
        int 21h
        mov bx, ax
        ret

; Closes the file whose handle is in BX.
close:  mov ah, 3Eh
        int 21h
        ret

screen_name db 'SCREEN.BIN', 0
status_name db 'STATUS.TXT', 0
status      db 0
digits      db '000'
