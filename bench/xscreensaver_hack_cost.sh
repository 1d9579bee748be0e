#!/usr/bin/env bash
# What the hack costs under the real XScreenSaver daemon: kaleon installed into a temporary
# prefix, the daemon told to run it at the default speed on a virtual X server, the screen saver
# switched on, then the CPU of the hack, of the X server and of the daemon over ten intervals
# (percent of one core, from /proc), the hack's peak resident memory and its pixels sent.
#
#     bench/xscreensaver_hack_cost.sh BUILD_DIR [WxH]      (default 1920x1080)
# Needs Xvfb and xscreensaver; runs the daemon as nobody when started as root.
# KALEON_BENCH_SECONDS=N measures N seconds instead of 40.
set -euo pipefail
build=${1:?usage: xscreensaver_hack_cost.sh BUILD_DIR [WxH]} size=${2:-1920x1080}
seconds=${KALEON_BENCH_SECONDS:-40} settle=5
command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 1; }
command -v xscreensaver >/dev/null || { echo "needs xscreensaver (Debian package xscreensaver)" >&2; exit 1; }

work=$(mktemp -d /tmp/kaleon-xss-cost-XXXXXX)
chmod 755 "$work"
cleanup() {
    [ -n "${daemon:-}" ] && kill "$daemon" 2>/dev/null
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
chmod -R a+rX "$work/prefix"

as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
home="$work/home" display=:$((500 + RANDOM % 400))
mkdir -p "$home"
printf 'mode:\tone\nselected:\t0\ntimeout:\t0:30:00\nlock:\tFalse\nsplash:\tFalse\nfade:\tFalse\nunfade:\tFalse\nprograms:\tkaleon --root --fps\n' \
    > "$home/.xscreensaver"
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$home"
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 & server=$!
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
env=(env -i HOME="$home" DISPLAY="$display" PATH="$work/prefix/bin:/usr/bin:/bin")
"${as_user[@]}" "${env[@]}" xscreensaver -no-splash -verbose </dev/null >"$work/daemon.log" 2>&1 & daemon=$!
for _ in $(seq 50); do "${as_user[@]}" "${env[@]}" xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
"${as_user[@]}" "${env[@]}" xscreensaver-command -activate >/dev/null
hack=
for _ in $(seq 100); do hack=$(pgrep -f "^kaleon --root" | head -1 || true); [ -n "$hack" ] && break; sleep 0.1; done
[ -n "$hack" ] || { echo "the daemon started no hack" >&2; tail -5 "$work/daemon.log" >&2; exit 1; }
daemon_pid=$(pgrep -x -u "$( [ "$(id -u)" -eq 0 ] && echo nobody || id -un)" xscreensaver | head -1 || echo "$daemon")

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep "$settle"
h0=$(ticks "$hack") s0=$(ticks "$server") d0=$(ticks "$daemon_pid")
sleep "$seconds"
h1=$(ticks "$hack") s1=$(ticks "$server") d1=$(ticks "$daemon_pid")
peak=$(awk '/VmHWM/ { print $2 / 1024 }' "/proc/$hack/status")
hz=$(getconf CLK_TCK)
percent() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }'; }
echo "hack under XScreenSaver at $size, $seconds s after $settle s:"
echo "  kaleon $(percent "$h0" "$h1") %, X server $(percent "$s0" "$s1") %, daemon $(percent "$d0" "$d1") % of a core"
echo "  kaleon peak resident ${peak} MB"
"${as_user[@]}" "${env[@]}" xscreensaver-command -deactivate >/dev/null 2>&1 || true
sleep 1
grep -ho "Drew .*" "$work/daemon.log" 2>/dev/null | tail -1 | sed 's/^/  /' || true
"${as_user[@]}" "${env[@]}" xscreensaver-command -exit >/dev/null 2>&1 || true
