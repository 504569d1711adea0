; Boot loader that runs DOS .COM programs without DOS, one after the other
; in one boot, so that what a machine keeps from one program to the next
; (the keyboard's scan-code set, the command byte) stays as it was left.
;
; The BIOS loads the first sector to 0000:7C00 and jumps to it with DL = the
; boot drive. That sector clears the screen (by setting the video mode the
; BIOS left) and reads the loader's second sector behind itself; the second
; sector reads the program from the sectors that follow (2 onwards) to
; offset 100h of segment 1000h, builds the program segment prefix DOS would
; build (INT 20h at offset 0, the command tail at 80h, no environment), takes
; over INT 20h and INT 21h, and starts the program as DOS starts a .COM file.
;
; When the program ends (INT 21h function 4Ch, INT 20h, or a near RET to the
; INT 20h at offset 0), the 80x25 text screen goes to COM1 as 4000 raw bytes
; (character and attribute of every cell). Then the next program of the
; list runs: the sector after the program's last is a header sector, its
; number of sectors (none: the list's end) and its command tail, and its
; sectors follow it. After the last, the emulator is told to stop: a byte
; to port F4h ends QEMU (isa-debug-exit), the text "Shutdown" to port 8900h
; ends Bochs; both ports are unused on other machines.
;
; What COM1 carries for each program, in order: "KBDRUN START" CR LF just
; before it starts (so that a runner can time its keys from there), "KBDRUN
; INT21 xx" CR LF for each DOS function it does not offer, then "KBDRUN
; SCREEN xx" CR LF (xx: the exit status in hexadecimal) and the screen
; bytes; or "KBDRUN FAIL" CR LF when a program could not be read.
;
; The image builder fills the parameter block at the end of the first
; sector: the number of program sectors and the command tail as it stands
; at PSP:0080h. Two more fields keep their defaults on the runners' images:
; the program's first sector (2), and what follows the report (0: the next
; program of the list, or the emulator is stopped; 1: a key, then INT 19h
; boots the machine again, which the boot menu of KBDKIT.IMG,
; dos/bootmenu.asm, asks for).
;
; References: IBM PC AT Technical Reference (BIOS: INT 10h, INT 13h, the
; BIOS data area); MS-DOS Programmer's Reference (program segment prefix,
; .COM start); 8250/16550 UART data sheet (COM1 at 3F8h).

        bits    16
        cpu     386
        org     0x7C00
%include "readsector.inc"

ProgramSegment  equ 0x1000      ; the program segment prefix; the program at 0100h
SectorsPerTrack equ 18          ; a 1.44 MB floppy
Heads           equ 2

Com1Data        equ 0x3F8       ; transmit holding register; divisor low with DLAB
Com1InterruptEnable equ 0x3F9   ; divisor high with DLAB
Com1LineControl equ 0x3FB
Com1ModemControl equ 0x3FC
Com1LineStatus  equ 0x3FD
TransmitterEmpty equ 0x20       ; line status: room for the next byte
TransmitterIdle equ 0x40        ; line status: every byte has left the line

DebugExitPort   equ 0xF4        ; QEMU isa-debug-exit
BochsControlPort equ 0x8900     ; Bochs: "Shutdown" stops the simulation

BiosVideoMode   equ 0x449       ; BIOS data area, as offsets from segment 0
BiosPageOffset  equ 0x44E
MonochromeMode  equ 7
ScreenBytes     equ 80 * 25 * 2

start:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, 0x7C00              ; the loader's stack runs down from its own code
        sti
        cld
        mov     [boot_drive], dl
        call    clear_screen

        mov     bx, second_sector       ; ES:BX (ES = 0): the loader's second sector
        mov     ax, 1
        call    read_sector
        jc      halt                    ; nothing to report with: COM1's code is in that sector
        jmp     second_sector

; AX: the sector's number counted from 0; ES:BX: where it goes. Carry set
; when the drive failed three times. Keeps AX, BX, CX.
read_sector:
        pusha
        xor     dx, dx
        mov     di, SectorsPerTrack
        div     di                      ; AX: track counted over both heads; DX: sector in track - 1
        mov     cl, dl
        inc     cl                      ; CL: sector, counted from 1
        mov     dh, al
        and     dh, Heads - 1           ; DH: head
        shr     ax, 1
        mov     ch, al                  ; CH: cylinder
        READ_SECTOR_TRIES

halt:
        cli
        hlt
        jmp     halt

clear_screen:
        mov     ah, 0x0F                ; INT 10h 0Fh: AL = the current video mode
        int     0x10
        and     al, 0x7F
        xor     ah, ah                  ; INT 10h 00h: set that mode again, which clears the screen
        int     0x10
        ret

; The header after the program that ended: the next program's sectors and
; command tail go into the parameter block, and it runs; none, the end.
; DS = ES = SS = 0.
next_program:
        mov     ax, [program_first_sector]
        add     ax, [program_sectors]
        mov     bx, header
        call    read_sector
        jc      stop_emulator
        mov     cx, [header]
        test    cx, cx
        jz      stop_emulator
        mov     [program_sectors], cx
        inc     ax
        mov     [program_first_sector], ax
        mov     si, header + 2
        mov     di, command_tail
        mov     cx, 0x80
        rep     movsb
        call    clear_screen
        jmp     load_program

boot_drive:     db 0

; The parameter block, filled by the image builder.
        times   0x178 - ($ - $$) db 0
program_first_sector: dw 2              ; 0178h: the program's first sector
after_program:  db 0                    ; 017Ah: 0 stop the emulator, 1 boot again
        db      0
program_sectors: dw 0                   ; 017Ch: sectors of the program, from sector 2 on
command_tail:   db 0, 13                ; 017Eh: length byte, tail, CR; 128 bytes in all
        times   0x1FE - ($ - $$) db 0
        dw      0xAA55

second_sector:
        call    serial_init
load_program:
        mov     ax, ProgramSegment
        mov     es, ax
        mov     bx, 0x100               ; ES:BX: where the next sector goes
        mov     cx, [program_sectors]
        mov     ax, [program_first_sector]
.next_sector:
        jcxz    .loaded
        call    read_sector
        jnc     .sector_read
        mov     si, fail_text
        call    serial_text
        xor     bx, bx
        mov     es, bx
        cmp     byte [after_program], 0
        jne     after_report
        jmp     stop_emulator           ; no list to go on with
.sector_read:
        add     bx, 512
        inc     ax
        dec     cx
        jmp     .next_sector

.loaded:
        xor     di, di                  ; ES:DI: the program segment prefix
        xor     al, al
        mov     cx, 0x80
        rep     stosb                   ; the fields DOS fills are zero unless set below
        mov     word [es:0x00], 0x20CD  ; INT 20h, reached by a near RET to offset 0
        mov     word [es:0x02], 0xA000  ; the first segment beyond the program's memory
        mov     si, command_tail        ; DS:SI -> ES:0080h, the length byte, the tail, CR
        mov     cx, 0x80
        rep     movsb

        mov     word [0x20 * 4], int20_handler
        mov     word [0x20 * 4 + 2], 0
        mov     word [0x21 * 4], int21_handler
        mov     word [0x21 * 4 + 2], 0

        mov     si, start_text
        call    serial_text

        cli
        mov     ax, ProgramSegment
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, 0xFFFE
        mov     word [ss:0xFFFE], 0     ; the zero word: a near RET reaches PSP:0000
        sti
        push    ax                      ; CS of the program
        push    word 0x100              ; IP of the program
        xor     ax, ax                  ; AX: both drive letters of the FCBs valid
        xor     bx, bx
        mov     cx, 0x00FF
        mov     dx, ds
        mov     si, 0x100
        mov     di, sp
        xor     bp, bp
        retf

; INT 20h: the program ends with status 0.
int20_handler:
        xor     al, al
        jmp     program_end

; INT 21h: function 4Ch ends the program with status AL; every other
; function is named on COM1 and fails with carry set and AX = 1 (invalid
; function), as DOS answers a function it does not know.
int21_handler:
        cmp     ah, 0x4C
        je      program_end
        push    ds
        push    si
        push    ax
        xor     si, si
        mov     ds, si
        mov     si, int21_text
        call    serial_text
        mov     al, ah
        call    serial_hex
        mov     si, line_end
        call    serial_text
        pop     ax
        pop     si
        pop     ds
        push    bp
        mov     bp, sp
        or      byte [bp + 6], 1        ; the carry flag in the flags IRET restores
        pop     bp
        mov     ax, 1
        iret

; AL: the exit status. The program's stack and segments are left behind.
program_end:
        cli
        xor     bx, bx
        mov     ds, bx
        mov     ss, bx
        mov     sp, 0x7C00
        cld
        push    ax
        mov     si, screen_text
        call    serial_text
        pop     ax
        call    serial_hex
        mov     si, line_end
        call    serial_text
        mov     si, [BiosPageOffset]    ; the active page, in colour or monochrome memory
        mov     bx, 0xB800
        cmp     byte [BiosVideoMode], MonochromeMode
        jne     .colour
        mov     bx, 0xB000
.colour:
        mov     ds, bx
        mov     cx, ScreenBytes
.cell_byte:
        lodsb
        call    serial_byte
        loop    .cell_byte
        xor     bx, bx
        mov     ds, bx
        mov     es, bx
after_report:
        sti
        cmp     byte [after_program], 0
        je      next_program
        xor     ah, ah                  ; a key, then the machine boots again
        int     0x16
        int     0x19

stop_emulator:
        mov     dx, Com1LineStatus      ; let the last byte leave before the machine stops
        mov     cx, 0xFFFF
.drain:
        in      al, dx
        test    al, TransmitterIdle
        loopz   .drain
        xor     al, al
        out     DebugExitPort, al
        mov     dx, BochsControlPort
        mov     si, shutdown_text
.shutdown_byte:
        lodsb
        test    al, al
        jz      .halt
        out     dx, al
        jmp     .shutdown_byte
.halt:
        jmp     halt

; COM1 at 115200 bits a second, 8 data bits, no parity, 1 stop bit, no
; interrupts. Bochs starts the line with 5 data bits, so the line control
; register is always written.
serial_init:
        mov     dx, Com1LineControl
        mov     al, 0x80                ; DLAB: the next two ports are the divisor
        out     dx, al
        mov     dx, Com1Data
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dx, Com1LineControl
        mov     al, 0x03                ; 8N1, DLAB off
        out     dx, al
        mov     dx, Com1InterruptEnable
        xor     al, al
        out     dx, al
        mov     dx, Com1ModemControl
        mov     al, 0x03                ; DTR and RTS
        out     dx, al
        ret

; AL: the byte to send. Waits a bounded time for room, so that a missing
; port cannot hang the loader.
serial_byte:
        push    cx
        push    dx
        push    ax
        mov     dx, Com1LineStatus
        mov     cx, 0xFFFF
.wait:
        in      al, dx
        test    al, TransmitterEmpty
        loopz   .wait
        pop     ax
        mov     dx, Com1Data
        out     dx, al
        pop     dx
        pop     cx
        ret

; DS:SI: a text ended by a zero byte.
serial_text:
        lodsb
        test    al, al
        jz      .done
        call    serial_byte
        jmp     serial_text
.done:
        ret

; AL as two upper-case hexadecimal digits.
serial_hex:
        push    ax
        shr     al, 4
        call    .digit
        pop     ax
        and     al, 0x0F
.digit:
        add     al, '0'
        cmp     al, '9'
        jbe     .send
        add     al, 'A' - '9' - 1
.send:
        jmp     serial_byte

start_text:     db "KBDRUN START", 13, 10, 0
screen_text:    db 13, 10, "KBDRUN SCREEN ", 0
int21_text:     db "KBDRUN INT21 ", 0
fail_text:      db "KBDRUN FAIL", 13, 10, 0
line_end:       db 13, 10, 0
shutdown_text:  db "Shutdown", 0

        times   0x400 - ($ - $$) db 0

; The header sector of the next program, read into free low memory above
; the BIOS data area (the boot menu's 0000:0600 is left alone).
header          equ 0x0800
