#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# "setup.sh web" only those that scripts/web.sh needs to build the browser
# edition and serve it.
set -euo pipefail
if [ "${1:-}" = web ]; then
  # CMake and Ninja for the preset "web"; Node (below) for the server.
  packages=(cmake ninja-build)
else
  # The Linux build and its tests; the DOS build (the 32-bit C headers that
  # g++ -m16 needs, mtools for the floppy image) and the checks of the
  # emulator harness's Python; the emulators the DOS programs are tested in.
  packages=(cmake ninja-build g++ libgtest-dev clang clang-format libclang-rt-14-dev
    libc6-dev-i386 mtools nasm python3 pyflakes3 black
    dosbox xvfb xdotool qemu-system-x86 seabios bochs bochsbios vgabios bochs-term bochs-x)
fi
# Node and npm for the v86 and DOSBox-X runners (their npm packages install
# on first use): Debian's, unless a Node with its own npm is there already,
# which Debian's npm package would conflict with.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# The packages among "$@" that dpkg does not have, one a line.
not_installed() {
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || echo "$p"
  done
}
# Installs "$@", updating apt's lists first at the first call only. A
# failure ends the script, but where the call's status is tested
# (cmd || ...), set -e does not reach into the function: a failed update is
# passed over and the status is the install's.
lists_updated=""
install() {
  echo "installing: $*"
  if [ -z "$lists_updated" ]; then
    $SUDO apt-get update -qq
    lists_updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@"
}

mapfile -t missing < <(not_installed "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}"
fi

# The browser edition (host/web) and its test: Debian's emscripten and
# chromium. Installed apart, so that a machine without them still gets
# everything else; the browser test then says what is missing and is
# skipped. Its npm package (playwright-core, which drives this chromium and
# downloads no browser) installs on first use, pinned by its lock file.
# Serving the site needs no chromium.
web_packages=(emscripten chromium)
[ "${1:-}" = web ] && web_packages=(emscripten)
mapfile -t web_missing < <(not_installed "${web_packages[@]}")
if [ ${#web_missing[@]} -gt 0 ]; then
  install "${web_missing[@]}" ||
    echo "setup: could not install ${web_missing[*]}; the browser edition and its test are skipped" >&2
fi
