#!/bin/sh
# lumidra and Vantrel in a Wayland session of their own: a headless sway with two outputs, drawn with
# the pixman renderer and without input devices. sway refuses to run as root, so as root the session
# and its clients run as nobody. Exits 77 (skipped) where no such session can be had.
#   wayland_session_test.sh LUMIDRA VANTREL MOVE_POINTER [SCREENSHOT_FOLDER]
set -u
lumidra=$1
vantrel=$2
move_pointer=$3
shots=${4:-}

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; [ -n "${work:-}" ] && tail -20 "$work/sway.log" "$work"/*.out 2>/dev/null; exit 1; }

for tool in sway swaymsg grim timeout; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (scripts/install-deps installs it)"
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    skip "Qt's Wayland plugin (qt6-wayland) is missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-wayland.XXXXXX") || fail "no temporary folder"
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

as_user=""
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || skip "running as root, and setpriv is missing to leave it"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    chown 65534:65534 "$work"
fi
chmod 755 "$work"
mkdir -m 700 "$work/run" && [ -z "$as_user" ] || chown 65534:65534 "$work/run"

cat >"$work/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1280x720 position 0 0
output HEADLESS-2 resolution 1024x768 position 1280 0
default_border normal
bar {
    position top
    colors {
        background #3060c0
    }
}
EOF

# Everything below runs in the session's own environment.
session() { (session_exec "$@"); }
# The same, as the calling process: the program started in the background keeps its process id.
session_exec() {
    exec $as_user env -i HOME="$work" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-1 \
        SWAYSOCK="$work/run/sway.sock" VANTREL_USER_REGISTRY="$work/user.ini" \
        VANTREL_SYSTEM_REGISTRY="$work/system.ini" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" "$@"
}

$as_user env -i HOME="$work" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=2 SWAYSOCK="$work/run/sway.sock" \
    timeout 120 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids="$pids $!"
i=0
until [ -S "$work/run/wayland-1" ] && session swaymsg -t get_version >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -gt 50 ] && skip "sway did not start here: $(tail -3 "$work/sway.log" | tr '\n' ' ')"
    sleep 0.2
done

# Waits up to 10 seconds for a command to succeed.
wait_for() {
    i=0
    until "$@"; do
        i=$((i + 1))
        [ $i -gt 50 ] && return 1
        sleep 0.2
    done
}

# True when every pixel of the output (or of its top rows) is black.
black() {
    output=$1
    rows=${2:-}
    session grim -t ppm -o "$output" - >"$work/shot.ppm" 2>/dev/null || return 1
    # P6 header: magic, width, height, maximum, each ended by one white space character.
    width=$(head -c 32 "$work/shot.ppm" | tr -s ' \n' '  ' | cut -d' ' -f2)
    header=$(head -c 32 "$work/shot.ppm" | tr '\n' ' ' | cut -d' ' -f1-4 | wc -c)
    if [ -n "$rows" ]; then
        count=$((width * rows * 3))
    else
        count=$(($(wc -c <"$work/shot.ppm") - header))
    fi
    [ "$(tail -c +"$((header + 1))" "$work/shot.ppm" | head -c "$count" | tr -d '\000' | wc -c)" -eq 0 ]
}

tree() { session swaymsg -t get_tree; }
fullscreen_lumidras() {
    [ "$(tree | grep -c '"app_id": "lumidra"')" -eq 2 ] &&
        [ "$(tree | grep -A3 '"fullscreen_mode": 1' | grep -c '"app_id": "lumidra"')" -eq 2 ]
}

# The panel is seen before lumidra starts, so a black screen later means lumidra covers it.
sleep 1
black HEADLESS-2 20 && fail "the panel is not drawn, so covering it proves nothing"

session_exec "$lumidra" -s >"$work/lumidra.out" 2>&1 &
lumidra_pid=$!
pids="$pids $lumidra_pid"
wait_for fullscreen_lumidras || fail "lumidra did not put a full-screen window on each output: $(tree | grep -E '"(name|fullscreen_mode)"' | tr -s ' \n' ' ')"
sleep 1
black HEADLESS-2 || fail "the second output is not fully black"
black HEADLESS-1 20 || fail "the panel shows above lumidra on the first output"
grep -i "warning\|grabbing" "$work/lumidra.out" && fail "lumidra warned"
[ -n "$shots" ] && session grim "$work/lumidra.png" && cp "$work/lumidra.png" "$shots/lumidra-wayland-two-outputs.png"
kill -0 "$lumidra_pid" 2>/dev/null || fail "lumidra ended by itself"
# A mouse on a desk drifts by a pixel or two; that is not the user coming back, a real move is.
session "$move_pointer" 2 2 -1 -2 || fail "the pointer could not be moved"
sleep 0.5
kill -0 "$lumidra_pid" 2>/dev/null || fail "lumidra ended on a 2-pixel move"
session "$move_pointer" 40 30 || fail "the pointer could not be moved"
ended() { ! kill -0 "$lumidra_pid" 2>/dev/null; }
wait_for ended || fail "lumidra went on after a 40-pixel move"
wait "$lumidra_pid"
status=$?
[ "$status" -eq 0 ] || fail "lumidra ended with $status after the move"

# Vantrel starts natively, draws, and takes the caption setting of each profile handed to it.
profile() {
    sed -e "s/^Caption=.*/Caption=$2/" -e "s/^LogMode=.*/LogMode=0/" "$source_profile" >"$work/$1.vtrl"
    [ -z "$as_user" ] || chown 65534:65534 "$work/$1.vtrl"
}
source_profile=$(dirname "$0")/../profile/golden/round_trip.vtrl
profile captioned 1
profile bare 0
titled() { tree | grep -q "\"name\": \"$1 - Vantrel\""; }
session_exec "$vantrel" "$work/captioned.vtrl" >"$work/vantrel.out" 2>&1 &
vantrel_pid=$!
pids="$pids $vantrel_pid"
about() { tree | grep -q '"name": "About Vantrel"'; }
wait_for about || fail "Vantrel's About box did not come up"
# The About box greets the user first; the compositor's close stands for its button.
session swaymsg '[title="About Vantrel"] kill' >/dev/null
wait_for titled captioned || fail "Vantrel's window did not come up"
sleep 1
black HEADLESS-1 && fail "Vantrel drew nothing"
# The title bars over a Vantrel window: "sway" where sway draws its title, "qt" where Qt draws its own
# (its border runs down the window's sides, where the diagram is dark), both, or "none".
title_bars() {
    # The window's border style and its corner on the layout; a node's own fields come before its name.
    set -- $(tree | awk -v name="\"name\": \"$1 - Vantrel\"" '
        /"border":/ { border = $2; gsub(/[",]/, "", border) }
        /"(rect|window_rect)": \{/ { box = $1 }
        /^ *\}/ { box = "" }
        box != "" && /"x":/ { x[box] = $2 + 0 }
        box != "" && /"y":/ { y[box] = $2 + 0 }
        index($0, name) { print border, x["\"rect\":"] + x["\"window_rect\":"], y["\"rect\":"] + y["\"window_rect\":"]; exit }')
    [ $# -eq 3 ] || return 1
    bars=""
    [ "$1" = normal ] && bars=sway
    session grim -t ppm -g "$(($2 + 1)),$(($3 + 70)) 1x1" - >"$work/pixel.ppm" 2>/dev/null || return 1
    [ "$(tail -c 3 "$work/pixel.ppm" | od -An -tu1 | awk '{ print ($1 > 200 && $2 > 200 && $3 > 200) }')" = 1 ] &&
        bars="${bars:+$bars+}qt"
    echo "${bars:-none}"
}
bars_are() { [ "$(title_bars "$1")" = "$2" ]; }
wait_for bars_are captioned sway || fail "a tiled window with caption has the title bars: $(title_bars captioned)"
# A tiling compositor draws the titles of its tiles; a floating window, as a gadget is, has what it
# asks for. Vantrel started with a caption loses it and gets it back, one title bar at a time.
session swaymsg '[app_id="vantrel"] floating enable' >/dev/null || fail "Vantrel's window could not float"
for step in bare:none captioned:sway bare:none; do
    session "$vantrel" "$work/${step%:*}.vtrl" || fail "the second Vantrel did not hand its profile over"
    wait_for titled "${step%:*}" || fail "the running Vantrel did not open the handed profile"
    wait_for bars_are "${step%:*}" "${step#*:}" ||
        fail "after ${step%:*}.vtrl the title bars are $(title_bars "${step%:*}"), not ${step#*:}"
    [ -n "$shots" ] && session grim -o HEADLESS-1 "$work/vantrel.png" &&
        cp "$work/vantrel.png" "$shots/vantrel-wayland-$([ "${step#*:}" = none ] && echo no-)caption.png"
done
kill -0 "$vantrel_pid" 2>/dev/null || fail "Vantrel ended"
grep -i "warning\|could not\|cannot" "$work/vantrel.out" && fail "Vantrel warned"

echo "PASSED"
