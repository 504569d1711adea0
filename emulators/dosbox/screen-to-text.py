#!/usr/bin/env python3
"""Prints an 80x25 text screen, given as the 4000 bytes of character and
attribute pairs from B800:0000, as UTF-8 text: each row without its
trailing blanks, trailing empty rows left out."""
import sys

data = open(sys.argv[1], 'rb').read()
if len(data) < 4000:
    sys.exit(f'{sys.argv[1]}: {len(data)} bytes, not an 80x25 screen')
rows = []
for row in range(25):
    chars = bytes(data[(row * 80 + col) * 2] for col in range(80))
    text = ''.join(chr(b) if b < 0x80 else bytes([b]).decode('cp437') for b in chars)
    rows.append(text.rstrip(' '))
while rows and rows[-1] == '':
    rows.pop()
sys.stdout.write(''.join(r + '\n' for r in rows))
