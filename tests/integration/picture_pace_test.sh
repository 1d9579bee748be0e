#!/usr/bin/env bash
# Kaleon in an X window of 1280x720 on a virtual X server, watched by a second client: while
# shapes slide, 55 to 61 pictures a second must reach the server, with no gap over 50 ms.
#
#     picture_pace_test.sh BUILD_DIR PICTURE_PACE
# Exit status 77 (skipped) when Xvfb is missing or cannot start.
set -uo pipefail
build=$1 pace=$2
skip() { echo "SKIPPED: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "no Xvfb"
display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 & server=$!
trap 'kill $server 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display xdpyinfo >/dev/null 2>&1 || skip "Xvfb did not start"
config=$(mktemp -d)
trap 'kill $server 2>/dev/null; wait 2>/dev/null; rm -rf "$config"' EXIT
# A shape every 2.5 s: slides of 1.75 s.
DISPLAY=$display XDG_CONFIG_HOME=$config ASAN_OPTIONS=detect_leaks=0 \
    "$pace" "$build/apps/kaleon/kaleon" 11 55 61 50 --speed 250
