#!/usr/bin/env bash
# Runs one .COM program under DOSBox 0.74 and its own DOS, headless, and
# writes the screen it leaves, the outcome and a log to the output folder.
#
#   run.sh --com FILE.COM [--args "ARGS"] [--keys SCRIPT] [--timeout SECONDS] --out DIR
#
# The program runs from a mounted folder through a batch file. Its output
# goes to screen memory, which no redirection sees, so the batch file runs
# a screen dump of ours right after it (screendump.asm): the dump writes
# B800:0000 and the program's exit status to files in the same folder.
# DOSBox 0.74 takes no key input when it has no window, so a run with keys
# does not run at all.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../lib"

com="" args="" keys="" timeout_s=20 out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --com) com=$2; shift 2 ;;
    --args) args=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$com" ] || [ -z "$out" ]; then
  echo "usage: run.sh --com FILE.COM [--args \"ARGS\"] [--keys SCRIPT] [--timeout SECONDS] --out DIR" >&2
  exit 2
fi
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
log="$out/log.txt"
: > "$log"
: > "$out/screen.txt"

# Writes the outcome line and ends the run; the runner's own status is 0
# whenever the outcome is written.
finish() {
  echo "$1" > "$out/outcome"
  echo "outcome: $1" >> "$log"
  exit 0
}

[ -f "$com" ] || finish "did not run: no program file $com"
if [ -n "$keys" ]; then
  finish "did not run: DOSBox 0.74 takes no key input when it runs without a window"
fi
command -v dosbox >/dev/null || finish "did not run: dosbox is not installed"
command -v nasm >/dev/null || finish "did not run: nasm is not installed (it assembles the screen dump)"

# DOS names the program by its 8.3 file name in upper case.
name=$(basename "$com" | tr '[:lower:]' '[:upper:]')
case "$name" in
  *.COM) ;;
  *) finish "did not run: $com is not a .COM file" ;;
esac

drive="$out/drive"
rm -rf "$drive" && mkdir -p "$drive"
cp "$com" "$drive/$name"
nasm -f bin -o "$drive/SCRDUMP.COM" "$here/screendump.asm" >> "$log" 2>&1 ||
  finish "did not run: the screen dump did not assemble"
# The batch file ends with exit: DOSBox never reaches a later -c command.
# cls first, so that the screen holds what the program wrote and nothing of
# DOSBox's own greeting.
printf '@echo off\r\ncls\r\n%s %s\r\nSCRDUMP.COM\r\nexit\r\n' "$name" "$args" > "$drive/RUN.BAT"

cat > "$out/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
EOF

echo "dosbox: $name $args, time limit ${timeout_s}s" >> "$log"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout --kill-after=5 "$timeout_s" \
  dosbox -conf "$out/dosbox.conf" -c "mount c \"$drive\"" -c "c:" -c "RUN.BAT" \
  >> "$log" 2>&1
status=$?
echo "dosbox exit status: $status" >> "$log"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  finish "did not end"
fi
if [ ! -f "$drive/SCREEN.BIN" ]; then
  finish "did not run: DOSBox stopped before the program ended (see log.txt)"
fi
echo "program exit status: $(cat "$drive/STATUS.TXT" 2>/dev/null)" >> "$log"
"$here/screen-to-text.py" "$drive/SCREEN.BIN" > "$out/screen.txt" 2>> "$log" ||
  finish "did not run: the screen dump could not be read (see log.txt)"
finish "ended"
