#!/usr/bin/env bash
# Runs DOS command lines under DOSBox 0.74 and its own DOS, headless, in one
# DOSBox start, and keeps each command's standard output and exit status.
#
#   run-command.sh [--timeout SECONDS] DIR [--in FOLDER] COMMAND [[--in FOLDER] COMMAND ...]
#
# DIR is mounted as drive C:. Command n (counting from 1) runs in C:\FOLDER,
# the folder of the last --in before it (C:\ without one), with its standard
# output redirected to DIR/OUTn.TXT; its exit status is written to
# DIR/STn.TXT as a decimal number and a line feed. Folder and file names
# are DOS 8.3 names. The runner also writes RUN.BAT, STATUS.BAT and
# STARTED.TXT into DIR, and DOSBox's own output to DIR/DOSBOX.LOG.
#
# DOSBox always ends with status 0, so the batch file reads each command's
# status with an `if errorlevel N` ladder in STATUS.BAT (a CALL keeps the
# errorlevel), which writes it to STn.TXT: a line with a redirection opens
# its file even where its IF is false, so only the line of the one status
# that holds may name the file. The batch file ends with `exit`, the only
# way out of DOSBox from inside.
#
# Exit status: 0 when every command ended; 1 when DOSBox ran but a command
# gave no status (it hung DOS or crashed it); 2 for a bad command line; 3
# when the time limit (default 60 s for the whole batch) ran out; 4 when
# DOSBox is missing or did not start.
set -uo pipefail

timeout_s=60
if [ "${1:-}" = "--timeout" ]; then
  timeout_s=${2:?}
  shift 2
fi
if [ $# -lt 2 ]; then
  echo "usage: run-command.sh [--timeout SECONDS] DIR [--in FOLDER] COMMAND [[--in FOLDER] COMMAND ...]" >&2
  exit 2
fi
dir=$1
shift
if [ ! -d "$dir" ]; then
  echo "run-command.sh: $dir is not a folder" >&2
  exit 2
fi
dir=$(cd "$dir" && pwd)

if ! command -v dosbox >/dev/null; then
  echo "run-command.sh: dosbox is not installed (apt-get install dosbox)" >&2
  exit 4
fi

# The status ladder, called with the command's number: each status from 255
# down to 0 jumps to the one line that writes it.
{
  printf '@echo off\r\n'
  for status in $(seq 255 -1 0); do
    printf 'if errorlevel %d goto s%d\r\n' "$status" "$status"
  done
  for status in $(seq 255 -1 0); do
    printf ':s%d\r\necho %d >\\ST%%1.TXT\r\ngoto end\r\n' "$status" "$status"
  done
  printf ':end\r\n'
} > "$dir/STATUS.BAT"

# The batch file: a mark that DOS came up, then each command in its folder.
count=0
folder=""
{
  printf '@echo off\r\n'
  printf 'echo started >\\STARTED.TXT\r\n'
  while [ $# -gt 0 ]; do
    if [ "$1" = "--in" ]; then
      folder=${2-}
      shift 2
      continue
    fi
    count=$((count + 1))
    rm -f "$dir/OUT$count.TXT" "$dir/ST$count.TXT"
    printf 'cd \\%s\r\n' "$folder"
    printf '%s >\\OUT%d.TXT\r\n' "$1" "$count"
    printf 'call \\STATUS.BAT %d\r\n' "$count"
    shift
  done
  printf 'cd \\\r\nexit\r\n'
} > "$dir/RUN.BAT"
if [ "$count" -eq 0 ]; then
  echo "run-command.sh: no command given" >&2
  exit 2
fi
rm -f "$dir/STARTED.TXT"

conf="$(cd "$(dirname "$0")" && pwd)/headless.conf"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout --kill-after=5 "$timeout_s" \
  dosbox -conf "$conf" -c "mount c \"$dir\"" -c "c:" -c "RUN.BAT" \
  > "$dir/DOSBOX.LOG" 2>&1
dosbox_status=$?

if [ "$dosbox_status" -eq 124 ] || [ "$dosbox_status" -eq 137 ]; then
  echo "run-command.sh: DOSBox did not finish within ${timeout_s}s" >&2
  exit 3
fi
if [ ! -f "$dir/STARTED.TXT" ]; then
  echo "run-command.sh: DOSBox did not start (status $dosbox_status); its output:" >&2
  sed 's/^/  /' "$dir/DOSBOX.LOG" >&2
  exit 4
fi
missing=0
for n in $(seq 1 "$count"); do
  if [ -s "$dir/ST$n.TXT" ]; then
    status=$(tr -dc '0-9' < "$dir/ST$n.TXT")
    echo "$status" > "$dir/ST$n.TXT"
  else
    echo "run-command.sh: command $n gave no status" >&2
    missing=1
  fi
done
exit "$missing"
