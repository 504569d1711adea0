; Boot sector of KBDKIT.IMG: the floppy stays a FAT12 data disk that DOS
; reads, and a machine started from it shows a menu of the keyboard programs
; and runs the chosen one without DOS, through the loader that the emulator
; runs use (emulators/lib/loader.asm).
;
; The disk (dos/boot-disk.py writes it): sector 0 is this sector, with the
; BIOS parameter block that mformat wrote; the three reserved sectors hold
; the loader's second half in sector 1, where the loader reads it from, and
; its first half in sector 2. Each program is a file whose clusters follow
; one another; the table at the end of this sector holds its first sector
; and its number of sectors.
;
; The BIOS loads this sector to 0000:7C00 and jumps to it with DL = the boot
; drive. It moves itself to 0000:0600, shows the menu through INT 10h,
; waits for a digit through INT 16h, reads the loader's first half to
; 0000:7C00, fills its parameter block (the program's first sector and
; sectors, the command tail, and "boot again after the report"), and jumps
; to it as the BIOS would. When the program has ended, its screen stays
; until a key is pressed; then INT 19h starts the disk again.
;
; References: IBM PC AT Technical Reference (BIOS: INT 10h 0Eh, INT 13h 02h,
; INT 16h 00h, INT 19h); Microsoft's FAT12 boot sector layout (the BIOS
; parameter block at 0Bh-3Dh, sectors per track at 18h, heads at 1Ah, the
; signature 55h AAh at 1FEh).

        bits    16
        cpu     386
        org     0x0600
%include "readsector.inc"

LoaderAddress   equ 0x7C00
LoaderFirstHalf equ 2           ; the reserved sector with the loader's first half
; The loader's parameter block (emulators/lib/loader.asm).
LoaderFirstSector equ LoaderAddress + 0x178
LoaderAfterProgram equ LoaderAddress + 0x17A
LoaderSectors   equ LoaderAddress + 0x17C
LoaderTail      equ LoaderAddress + 0x17E

start:
        jmp     short relocate
        nop
        times   0x3E - ($ - $$) db 0    ; OEM name and parameter block, from mformat

SectorsPerTrack equ start + 0x18
Heads           equ start + 0x1A

relocate:                               ; still at 0000:7C00
        cli
        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, LoaderAddress
        sti
        cld
        mov     si, LoaderAddress
        mov     di, start
        mov     cx, 256
        rep     movsw
        jmp     0:menu

menu:
        mov     [boot_drive], dl
        mov     si, menu_text
.text:
        lodsb
        test    al, al
        jz      .key
        mov     ah, 0x0E                ; INT 10h 0Eh: the character, as a teletype
        mov     bx, 0x0007
        int     0x10
        jmp     .text
.key:
        xor     ah, ah                  ; INT 16h 00h: AL the key's character
        int     0x16
        sub     al, '1'
        cmp     al, 6
        ja      .key                    ; anything but 1 to 7
        xor     ah, ah
        mov     bp, ax                  ; BP: the key, 0 to 6 (read_sector keeps it)
        mov     ax, LoaderFirstHalf
        mov     bx, LoaderAddress       ; ES:BX (ES = 0): the loader's first half
        call    read_sector
        jc      menu
        mov     bx, bp
        cmp     bl, 1                   ; key 2: Scanmon with -T
        jne     .program
        mov     dword [LoaderTail], 0x542D2003  ; length 3, " -T"
        mov     byte [LoaderTail + 4], 13
.program:
        sub     bl, 1
        adc     bl, 0                   ; keys 1 and 2: program 0, then one a key
        shl     bx, 2
        mov     ax, [programs + bx]
        mov     [LoaderFirstSector], ax
        mov     ax, [programs + bx + 2]
        mov     [LoaderSectors], ax
        mov     byte [LoaderAfterProgram], 1
        mov     dl, [boot_drive]
        jmp     0:LoaderAddress

; AX: the sector's number counted from 0; ES:BX: where it goes. Carry set
; when the drive failed three times.
read_sector:
        pusha
        xor     dx, dx
        div     word [SectorsPerTrack]  ; AX: track over both heads; DX: sector - 1
        mov     cl, dl
        inc     cl
        xor     dx, dx
        div     word [Heads]            ; AX: cylinder; DX: head
        mov     ch, al
        mov     dh, dl
        READ_SECTOR_TRIES

boot_drive:     db 0
menu_text:
        db      13, 10, "KBDKIT: a DOS data disk (FAT12), no system on it.", 13, 10
        db      "Start DOS from elsewhere, or run a program without DOS:", 13, 10
        db      " 1 SCANMON  2 SCANMON -T  3 TASTKENN  4 XLATTEST", 13, 10
        db      " 5 CTLTEST  6 SETPROBE    7 ERWTEST", 13, 10
        db      "After it, a key starts this disk again.", 13, 10, 0

; The programs, filled by dos/boot-disk.py: first sector and number of
; sectors of SCANMON, TASTKENN, XLATTEST, CTLTEST, SETPROBE, ERWTEST.
        times   0x1E4 - ($ - $$) db 0
programs:
        times   6 dw 0, 0
        times   0x1FE - ($ - $$) db 0
        dw      0xAA55
