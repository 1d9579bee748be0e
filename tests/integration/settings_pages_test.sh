#!/usr/bin/env bash
# Makes the saver one's own through the settings window, with the keyboard as a user would:
# a drawing added through "Add Shapes…", a shipped shape left out, a palette imported from a
# GIMP palette and chosen. A kaleon running in another process (on a display of its own) must
# come to show the new palette's colours, and pick the new shape and never the left-out one.
#
#     settings_pages_test.sh BUILD_DIR SCREEN_PROBE
# Exit status 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
build=$1 probe=$2
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; [ -f "$work/config.log" ] && sed 's/^/  config: /' "$work/config.log"; exit 1; }
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v xdotool >/dev/null || skip "no xdotool"

work=$(mktemp -d /tmp/kaleon-pages-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export ASAN_OPTIONS=detect_leaks=0 GSK_RENDERER=cairo
unset KALEON_RESOURCES
settings="$XDG_CONFIG_HOME/kaleon/org.kaleon.saver.plist"
own="$XDG_DATA_HOME/kaleon"
kaleon=$build/apps/kaleon/kaleon

start_server() { # start_server DISPLAY SIZE
    Xvfb "$1" -screen 0 "$2x24" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
    for _ in $(seq 50); do DISPLAY=$1 xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
    skip "Xvfb did not start"
}
wait_for() { # wait_for SECONDS COMMAND...: true once COMMAND is
    local tries=$(($1 * 10)); shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}
window_named() { timeout 20 xdotool search --sync --name "$1" | head -1; }
# type_path PATH: into a GTK file chooser, then open it
type_path() {
    xdotool key ctrl+l
    sleep 0.3
    xdotool type --delay 5 "$1"
    sleep 0.3
    xdotool key Return
}

mkdir -p "$work/mine"
cat >"$work/mine/Kite.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><path d="M50,0 L100,50 L50,100 L0,50 Z"/></svg>
EOF
printf 'GIMP Palette\nName: Amber Dusk\nColumns: 3\n# made for the test\n 20  24  48\tNight\n250 180  40\tAmber\n230  80 110\tRose\n' \
    >"$work/dusk.gpl"
dusk_colours=$'141830\nFAB428\nE6506E'

ui=:$((500 + RANDOM % 200)) saver=:$((700 + RANDOM % 200))
start_server "$ui" 1024x768
start_server "$saver" 320x200
DISPLAY=$saver "$kaleon" --root --speed 100 >"$work/saver.log" 2>&1 & pids+=($!)

export DISPLAY=$ui
"$build/apps/kaleon-config/kaleon-config" --page shapes >"$work/config.log" 2>&1 & pids+=($!)
window=$(window_named "Kaleon Settings")
[ -n "$window" ] || fail "no settings window"
xdotool windowfocus --sync "$window"

# The first shipped shape left out: Tab from "Add Shapes…" into its tile's switch.
sleep 1
for key in Tab space; do xdotool key $key; sleep 0.3; done
wait_for 10 grep -qs TGKaleonExcludedShapesDefaultsKey "$settings" || fail "no shape was left out in the settings"
left_out=$(sed -n '/TGKaleonExcludedShapesDefaultsKey/,/<\/array>/s/.*<string>\(.*\)<\/string>.*/\1/p' "$settings")
[ "$(echo "$left_out" | wc -l)" = 1 ] && [[ $left_out == *.tgshape ]] || fail "left out: '$left_out', not one shipped shape"
echo "left out $left_out"

# A drawing of one's own, through the chooser; the file itself stays where it is.
xdotool windowfocus --sync "$window"
xdotool key alt+a
chooser=$(window_named "Add Shapes")
[ -n "$chooser" ] || fail "Add Shapes did not open a chooser"
xdotool windowfocus --sync "$chooser"
type_path "$work/mine/Kite.svg"
wait_for 10 test -f "$own/Kite.svg" || fail "the chosen drawing was not added to $own"
cmp -s "$work/mine/Kite.svg" "$own/Kite.svg" && [ -f "$work/mine/Kite.svg" ] || fail "the drawing was not copied as it is"

# A palette from a GIMP palette, on the Palettes page.
sleep 0.5
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key alt+3
sleep 0.5
xdotool key alt+i
chooser=$(window_named "Import a Palette")
[ -n "$chooser" ] || fail "Import did not open a chooser"
xdotool windowfocus --sync "$chooser"
type_path "$work/dusk.gpl"
editor=$(window_named "New Palette")
[ -n "$editor" ] || fail "the import did not open the palette editor"
xdotool windowfocus --sync "$editor"
sleep 0.5
xdotool key alt+s
saved_palette() { local file; file=$(grep -ls "Amber Dusk" "$own"/*.plist | head -1); [ -n "$file" ] && echo "$file"; }
wait_for 10 saved_palette >/dev/null || fail "the palette was not saved to $own"
palette=$(basename "$(saved_palette)")

# Chosen in the Options sheet: the second in its list, after the default.
xdotool windowfocus --sync "$window"
xdotool key alt+1
sleep 0.3
xdotool key alt+o
sheet=$(window_named "Kaleon Options")
[ -n "$sheet" ] || fail "Options did not show the sheet"
xdotool windowfocus --sync "$sheet"
xdotool key alt+p
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Return
wait_for 10 grep -qs "<string>$palette</string>" "$settings" || fail "Amber Dusk was not chosen"

# The running saver follows: the new palette's colours, and only those.
shows_dusk() {
    local shown
    shown=$(DISPLAY=$saver "$probe" | head -1)
    for entry in ${shown#*COLOURS}; do
        echo "$dusk_colours" | grep -qx "${entry%%:*}" || return 1
    done
}
wait_for 10 shows_dusk || fail "the running saver does not show Amber Dusk: $(DISPLAY=$saver "$probe" | head -1)"

# It picks the new shape and never the left-out one, in this and in a new process.
shapes=$("$kaleon" --list-shapes)
echo "$shapes" | grep -q "/Kite.svg$" || fail "the saver does not pick the added shape"
echo "$shapes" | grep -q "/$left_out$" && fail "the saver still picks $left_out"
"$kaleon" --render "$work/out" --frames 2 --size 64x36 >/dev/null 2>&1 || fail "kaleon --render failed"
kill -0 "${pids[2]}" 2>/dev/null || fail "the running saver ended: $(cat "$work/saver.log")"
grep -q "Shape file" "$work/saver.log" && fail "the saver complained: $(cat "$work/saver.log")"
echo "PASSED"
