#!/usr/bin/env bash
# Runs one .COM program in DOSBox-X under Node; the options and outputs are
# the runner contract of emulators/README.md.
exec python3 "$(dirname "$0")/run.py" "$@"
