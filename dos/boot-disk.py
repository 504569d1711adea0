"""Makes the FAT12 floppy image that mformat and mcopy wrote bootable: the
boot menu (bootmenu.asm) in sector 0 with the image's own BIOS parameter
block, and the loader (emulators/lib/loader.asm) in the reserved sectors 1
and 2, its second half first, where the loader itself reads it from.

    boot-disk.py IMAGE BOOTMENU_ASM LOADER_ASM NASM

The image must have been made with three reserved sectors (mformat -R 3),
and each keyboard program must be a file of the root folder whose clusters
follow one another, as mcopy writes files to an empty disk; the menu's table
gets each program's first sector and number of sectors. Fails with a message
when the image is not so.
"""

import os
import subprocess
import sys
import tempfile

SECTOR = 512
BPB_FIRST, BPB_END = 0x03, 0x3E  # OEM name, parameter block, extended block
RESERVED_SECTORS = 3
MENU_TABLE = 0x1E4  # bootmenu.asm: programs
PROGRAMS = ("SCANMON", "TASTKENN", "XLATTEST", "CTLTEST", "SETPROBE", "ERWTEST")


def word(data, offset):
    return int.from_bytes(data[offset : offset + 2], "little")


def assemble(nasm, source, include_dir, work):
    out = os.path.join(work, os.path.basename(source) + ".bin")
    subprocess.run(
        [nasm, "-f", "bin", "-I", include_dir + os.sep, "-o", out, source], check=True
    )
    with open(out, "rb") as f:
        return f.read()


def program_extents(image):
    """{NAME: (first sector, sectors)} of the programs, from the root folder
    and the first FAT."""
    bytes_per_sector = word(image, 0x0B)
    per_cluster = image[0x0D]
    reserved = word(image, 0x0E)
    fats = image[0x10]
    root_entries = word(image, 0x11)
    per_fat = word(image, 0x16)
    if bytes_per_sector != SECTOR or reserved != RESERVED_SECTORS:
        raise ValueError(
            f"{bytes_per_sector}-byte sectors, {reserved} reserved: not the disk mformat -R 3 makes"
        )
    fat = image[reserved * SECTOR : (reserved + per_fat) * SECTOR]
    root = (reserved + fats * per_fat) * SECTOR
    data = root // SECTOR + root_entries * 32 // SECTOR

    def next_cluster(cluster):
        pair = int.from_bytes(fat[cluster * 3 // 2 : cluster * 3 // 2 + 2], "little")
        return pair >> 4 if cluster & 1 else pair & 0xFFF

    extents = {}
    for n in range(root_entries):
        entry = image[root + 32 * n : root + 32 * (n + 1)]
        name = entry[0:8].decode("ascii", "replace").rstrip()
        if entry[0] in (0, 0xE5) or entry[8:11] != b"COM" or name not in PROGRAMS:
            continue
        cluster, size = word(entry, 26), int.from_bytes(entry[28:32], "little")
        clusters = -(-size // (per_cluster * SECTOR))
        for step in range(clusters - 1):
            if next_cluster(cluster + step) != cluster + step + 1:
                raise ValueError(f"{name}.COM is not one run of clusters")
        extents[name] = (data + (cluster - 2) * per_cluster, -(-size // SECTOR))
    missing = [name for name in PROGRAMS if name not in extents]
    if missing:
        raise ValueError(f"not on the disk: {', '.join(missing)}")
    return extents


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    image_path, menu_source, loader_source, nasm = argv[1:]
    with open(image_path, "rb") as f:
        image = bytearray(f.read())
    try:
        extents = program_extents(image)
    except ValueError as error:
        print(f"boot-disk.py: {image_path}: {error}", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        # Both include the loader's sector read (emulators/lib/readsector.inc).
        include_dir = os.path.dirname(os.path.abspath(loader_source))
        menu = bytearray(assemble(nasm, menu_source, include_dir, work))
        loader = assemble(nasm, loader_source, include_dir, work)
    if len(menu) != SECTOR or len(loader) != 2 * SECTOR:
        print(
            "boot-disk.py: the menu must be one sector, the loader two", file=sys.stderr
        )
        return 1
    menu[BPB_FIRST:BPB_END] = image[BPB_FIRST:BPB_END]
    for n, name in enumerate(PROGRAMS):
        first, sectors = extents[name]
        menu[MENU_TABLE + 4 * n : MENU_TABLE + 4 * n + 4] = first.to_bytes(
            2, "little"
        ) + sectors.to_bytes(2, "little")
    image[0:SECTOR] = menu
    image[SECTOR : 2 * SECTOR] = loader[SECTOR:]
    image[2 * SECTOR : 3 * SECTOR] = loader[:SECTOR]
    with open(image_path, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
