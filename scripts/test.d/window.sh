# Sourced by scripts/test.sh: the main window on fresh virtual displays with a
# window manager (the native title bar exists only under one). Uses the debug
# build of the main run.
#
# First the window test program, twice: with the window manager settled, and
# with it still starting up as the window opens, when the frame comes late
# and the window must put itself back in the centre.
#
# Then the real program as a new user meets it: each start on an X server of
# its own that has shown no window before, with a window manager that came up
# a second before (openbox, every fourth time fluxbox). Three seconds after
# the start (or once the window shows, on a machine too busy for that) the
# window must be 660 x 440 inside the manager's frame, centred on the screen,
# with the home page drawn: its gold bar and white background.
#
# Then the whole wired update of the demo with keys alone (xdotool key), each
# page judged by what the window shows, and one start on a 2560 x 1600
# desktop that says its scale only by Xft.dpi 192: 1320 x 880, centred, the
# home page drawn.
#
# Last the Windows program (the Windows stage's cross build) under Wine,
# twice, with the same checks: its title, 660 x 440 content, centred, and
# the home page drawn; and once with the system's LogPixels at 192, at
# 1320 x 880; skipped when the Windows stage is not in the run.
window_test="build/debug/tests/test_app"
window_app="build/debug/varnok-firmware-updater"
for window_file in "$window_test" "$window_app"; do
    if [ ! -x "$window_file" ]; then
        echo "window stage: $window_file is missing" >&2
        exit 1
    fi
done

window_screen_w=1280 window_screen_h=800
window_content_w=660 window_content_h=440
window_shots="build/screenshots/window-stage"
# fluxbox writes its first configuration into HOME. Its style would set a
# wallpaper through a helper that, without an image viewer, puts a message
# window over the screen; the overlay keeps the background alone.
window_home="$TMPDIR/window-home"
rm -rf "$window_shots" "$window_home"
mkdir -p "$window_shots" "$window_home/.fluxbox"
echo "background: none" > "$window_home/.fluxbox/overlay"

window_xvfb_pid="" window_wm_pid="" window_app_pid="" window_display=""

# Starts an X server on a display number nobody else uses.
window_start_x() {
    local number_file="$TMPDIR/window-display-number"
    rm -f "$number_file"
    Xvfb -displayfd 3 -screen 0 "${window_screen_w}x${window_screen_h}x24" -nolisten tcp \
        3>"$number_file" >/dev/null 2>&1 &
    window_xvfb_pid=$!
    for _ in $(seq 200); do [ -s "$number_file" ] && break; sleep 0.1; done
    if [ ! -s "$number_file" ]; then
        echo "window stage: Xvfb did not come up" >&2
        return 1
    fi
    window_display=":$(head -n 1 "$number_file")"
}

window_start_wm() {  # window_start_wm NAME [LOG]
    HOME="$window_home" DISPLAY="$window_display" "$1" >"${2:-/dev/null}" 2>&1 &
    window_wm_pid=$!
}

# The window manager is up once it names its check window on the root.
window_wait_for_wm() {  # window_wait_for_wm [LOG]
    for _ in $(seq 200); do
        DISPLAY="$window_display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null \
            | grep -q "window id" && return 0
        if ! kill -0 "$window_wm_pid" 2>/dev/null; then
            echo "window stage: the window manager ended before it came up${1:+ (its output: $1)}" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "window stage: the window manager did not come up${1:+ (its output: $1)}" >&2
    return 1
}

# An X server and a window manager on it, for one run. The manager is the
# stage's tool, not the program under test: one that does not come up (seen
# once in a run of the stage, not again in sixty starts tried on their own)
# is given one more try on a new server, and its output is kept.
window_start_desktop() {  # window_start_desktop NAME LOG
    local try
    for try in 1 2; do
        window_start_x || return 1
        window_start_wm "$1" "$2.$try"
        window_wait_for_wm "$2.$try" && return 0
        window_stop_all
    done
    return 1
}

# Ends one process this stage started; one that hangs on its way out (fluxbox
# can, when asked to end while its X server goes) is killed outright.
window_end() {  # window_end PID
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The program first, then its window manager, the X server last.
window_stop_all() {
    window_end "$window_app_pid"
    window_end "$window_wm_pid"
    window_end "$window_xvfb_pid"
    window_app_pid="" window_wm_pid="" window_xvfb_pid=""
}
trap window_stop_all EXIT

# Prints "ID STATE WIDTH HEIGHT X Y" of the program's viewable window, if any.
window_find() {
    local id info
    for id in $(DISPLAY="$window_display" xwininfo -root -tree 2>/dev/null \
                | sed -n 's/^ *\(0x[0-9a-f]*\) "Varnok Firmware Updater".*/\1/p'); do
        info=$(DISPLAY="$window_display" xwininfo -id "$id" 2>/dev/null) || continue
        grep -q "Map State: IsViewable" <<< "$info" || continue
        echo "$id" \
             "$(sed -n 's/^ *Width: *//p' <<< "$info")" \
             "$(sed -n 's/^ *Height: *//p' <<< "$info")" \
             "$(sed -n 's/^ *Absolute upper-left X: *//p' <<< "$info")" \
             "$(sed -n 's/^ *Absolute upper-left Y: *//p' <<< "$info")"
        return 0
    done
    return 1
}

# Whether the colour (hex RRGGBB) is within a few steps of the wanted one.
window_colour_near() {  # window_colour_near HEX WANTED_HEX
    local i got want
    for i in 0 2 4; do
        got=$(( 16#${1:i:2} )) want=$(( 16#${2:i:2} ))
        [ $(( got > want ? got - want : want - got )) -le 8 ] || return 1
    done
}

# A run may expect the window at a scale of the desktop (window_scale, a
# whole number here) and prepare the new desktop before the program starts
# (window_setup, a command given the display). Wine at twice the scale makes
# its X window a little larger than the program's client area, with a strip
# of its own window border inside it at the right and the bottom, and the
# client lands a pixel off (its border at 192 dpi is not what the program
# was told): window_wine_border allows that many pixels of border and of
# place, and the content must still end exactly where the page ends.
window_scale=1 window_setup="" window_wine_border=0

window_app_run() {  # window_app_run RUN WINDOW_MANAGER [PROGRAM [ARGS...]]
    local run=$1 wm=$2 shot="$window_shots/$1-$2.png" found="" started begun
    local id w h x y frame pixels i px py
    local content_w=$(( window_content_w * window_scale )) content_h=$(( window_content_h * window_scale ))
    shift 2
    [ $# -gt 0 ] || set -- "$window_app"
    begun=$(date +%s%N)
    window_start_desktop "$wm" "$window_shots/$run-$wm-manager.log" || return 1
    if [ -n "$window_setup" ] && ! $window_setup "$window_display"; then
        echo "run $run ($wm): the desktop could not be prepared" >&2
        window_stop_all
        return 1
    fi
    # As when a user starts the program on a desktop that has just come up.
    sleep 1

    started=$(date +%s%N)
    DISPLAY="$window_display" "$@" >"$window_shots/$run-$wm.log" 2>&1 &
    window_app_pid=$!
    sleep 3
    # A machine too busy to show the window in three seconds is given more
    # time to show it, never to correct it.
    for _ in $(seq 300); do
        found=$(window_find) && break
        sleep 0.1
    done
    DISPLAY="$window_display" import -window root "$shot" 2>/dev/null || true
    if [ -z "$found" ]; then
        echo "run $run ($wm): no window shown after $(( ($(date +%s%N) - started) / 1000000 )) ms" >&2
        window_stop_all
        return 1
    fi

    read -r id w h x y <<< "$found"
    frame=$(DISPLAY="$window_display" xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)
    local cx=$(( window_screen_w / 2 - content_w / 2 )) cy=$(( window_screen_h / 2 - content_h / 2 ))
    # Gold bar (middle and both ends), white background (corners, below the logo).
    local -a points=("288 70" "288 200" "288 325" "5 5" "654 5" "5 434" "654 434" "200 300")
    local -a wanted=(b29659 b29659 b29659 ffffff ffffff ffffff ffffff ffffff)
    local format="" p
    for p in "${points[@]}"; do
        read -r px py <<< "$p"
        format+="%[hex:p{$(( x + px * window_scale )),$(( y + py * window_scale ))}] "
    done
    pixels=$(convert "$shot" -format "$format" info: 2>/dev/null || true)
    window_stop_all

    local problems=() slack=$window_wine_border
    [ "$w" -ge "$content_w" ] && [ "$w" -le $(( content_w + slack )) ] \
        && [ "$h" -ge "$content_h" ] && [ "$h" -le $(( content_h + slack )) ] \
        || problems+=("size ${w}x${h}")
    [ $(( x > cx ? x - cx : cx - x )) -le "$slack" ] && [ $(( y > cy ? y - cy : cy - y )) -le "$slack" ] \
        || problems+=("content at $x,$y, centred is $cx,$cy")
    # Where the window is larger than the page, the page's white ends at its
    # own edge: what lies beyond is Wine's border.
    local edges
    edges=$(convert "$shot" -format "%[hex:p{$(( x + content_w - 1 )),$(( y + content_h / 2 ))}] %[hex:p{$(( x + content_w )),$(( y + content_h / 2 ))}] %[hex:p{$(( x + content_w / 3 )),$(( y + content_h - 1 ))}] %[hex:p{$(( x + content_w / 3 )),$(( y + content_h ))}]" info: 2>/dev/null || true)
    local -a edge
    read -r -a edge <<< "$edges"
    if [ "$w" -gt "$content_w" ] && { ! window_colour_near "${edge[0]:0:6}" ffffff || window_colour_near "${edge[1]:0:6}" ffffff; }; then
        problems+=("the page does not end at ${content_w} px across")
    fi
    if [ "$h" -gt "$content_h" ] && { ! window_colour_near "${edge[2]:0:6}" ffffff || window_colour_near "${edge[3]:0:6}" ffffff; }; then
        problems+=("the page does not end at ${content_h} px down")
    fi
    grep -q "=" <<< "$frame" || problems+=("no frame of the window manager")
    local -a colours
    read -r -a colours <<< "$pixels"
    for i in "${!points[@]}"; do
        if [ -z "${colours[i]:-}" ] || ! window_colour_near "${colours[i]:0:6}" "${wanted[i]}"; then
            problems+=("pixel ${points[i]} is ${colours[i]:-unreadable}, not ${wanted[i]}")
        fi
    done

    if [ ${#problems[@]} -ne 0 ]; then
        printf 'run %s (%s): %s\n' "$run" "$wm" "$(IFS=';'; echo "${problems[*]}")" >&2
        echo "  screenshot: $shot" >&2
        return 1
    fi
    local page=""
    [ "$slack" -eq 0 ] || page=" (the page ${content_w}x${content_h}, Wine's border beside it)"
    echo "run $run ($wm): ${w}x${h} at $x,$y$page, home page drawn ($(( ($(date +%s%N) - begun) / 1000000 )) ms)"
}

# --- The wizard with keys alone ---------------------------------------------
# What a page shows, read from a screenshot at points of the content (its
# top-left corner at window_kx, window_ky; scale 1).
window_kx=0 window_ky=0 window_kshot="$window_shots/keyboard-now.png"

# Where the content is now: the window manager frames a new window where the
# program asked the content to be, and the program then moves it back into
# the centre; a busy machine can show the first place for a while.
window_key_locate() {
    local found id w h
    found=$(window_find) || return 1
    read -r id w h window_kx window_ky <<< "$found"
}

window_key_shot() {
    rm -f "$window_kshot"
    window_key_locate && DISPLAY="$window_display" import -window root "$window_kshot" 2>/dev/null
}

window_key_pixel() {  # window_key_pixel X Y: the hex colour there
    convert "$window_kshot" -format "%[hex:p{$(( window_kx + $1 )),$(( window_ky + $2 ))}]" info: 2>/dev/null \
        | cut -c1-6
}

window_key_near() {  # window_key_near X Y WANTED_HEX
    local got
    got=$(window_key_pixel "$1" "$2")
    [ ${#got} -eq 6 ] && window_colour_near "$got" "$3"
}

# The first and last column of gold ink in a band of the content, or "none".
window_key_gold_span() {  # window_key_gold_span X Y W H
    convert "$window_kshot" -crop "$3x$4+$(( window_kx + $1 ))+$(( window_ky + $2 ))" +repage \
        -fuzz 25% -fill black -opaque '#b29659' -fill white +opaque black -colorspace gray \
        -scale "$3x1!" -depth 8 txt:- 2>/dev/null \
        | awk -F'[,:() ]+' 'NR > 1 && $4 < 250 { if (first == "") first = $1; last = $1 }
                           END { if (first == "") print "none"; else print first, last }'
}

window_key_is_gold() { window_key_near "$1" "$2" b29659; }

# Whether a band of the content holds a line of gold text: ink more than 300
# pixels wide (the product pictures' gold is narrower).
window_key_text_in() {  # window_key_text_in Y HEIGHT
    local span first last
    span=$(window_key_gold_span 0 "$1" 660 "$2")
    [ "$span" != none ] || return 1
    read -r first last <<< "$span"
    [ $(( last - first )) -gt 300 ]
}

# Which page the window shows, by the marks that tell them apart: the choice's
# grey, the home page's gold bar, the version page's title, the ring of the
# updating page, the result page's home button below and none in the corner,
# and the width of the line at two thirds that the start and connect pages
# both have ("Start Firmware Easy Update" is the shorter).
window_key_page() {
    local line corner span first last
    window_key_shot || { echo "none"; return; }
    if window_key_near 5 5 efefef; then echo choice; return; fi
    if window_key_is_gold 288 200 && window_key_is_gold 288 325; then echo home; return; fi
    corner=$(window_key_gold_span 10 11 66 44)
    if window_key_text_in 132 22 && [ "$corner" != none ]; then echo version; return; fi
    if window_key_near 304 391 dddddd || window_key_near 304 391 b3965e; then
        echo updating; return
    fi
    if [ "$corner" = none ] && window_key_text_in 264 22; then echo result; return; fi
    span=$(window_key_gold_span 0 300 660 18)
    if [ "$corner" != none ] && [ "$span" != none ]; then
        read -r first last <<< "$span"
        if [ $(( last - first )) -lt 450 ]; then echo start; else echo connect; fi
        return
    fi
    echo other
}

# Waits until the window shows that page (and, if given, gold at a point: a
# focus ring); seconds as the limit.
window_key_wait() {  # window_key_wait PAGE SECONDS [X Y]
    local deadline=$(( $(date +%s) + $2 )) page
    while :; do
        window_key_locate || true
        page=$(window_key_page)
        if [ "$page" = "$1" ] && { [ $# -lt 4 ] || window_key_is_gold "$3" "$4"; }; then
            cp "$window_kshot" "$window_shots/keyboard-$1.png"
            return 0
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            cp "$window_kshot" "$window_shots/keyboard-timeout.png" 2>/dev/null || true
            echo "keyboard run: waited ${2} s for the $1 page${4:+ with the ring at $3,$4}, the window shows: $page" >&2
            return 1
        fi
        sleep 0.2
    done
}

window_key() { DISPLAY="$window_display" xdotool key "$1"; }

# The window's place before a pause of some seconds, and the check that it
# is still there: JUCE moves the window after each pause of three seconds
# in its drawing, which must not shift it (by its frame, once).
window_key_pause() {  # window_key_pause SECONDS
    window_key_locate || return 1
    window_kplace="$window_kx,$window_ky"
    sleep "$1"
}
window_key_same_place() {
    window_key_locate || return 1
    if [ "$window_kx,$window_ky" != "$window_kplace" ]; then
        echo "keyboard run: after a pause the window moved from $window_kplace to $window_kx,$window_ky" >&2
        return 1
    fi
}

# A click of the left button at a point of the content.
window_click() {  # window_click X Y
    DISPLAY="$window_display" xdotool mousemove $(( window_kx + $1 )) $(( window_ky + $2 )) click 1
}

# Waits until a point of the content shows a colour (seconds as the limit).
window_key_wait_colour() {  # window_key_wait_colour X Y HEX SECONDS
    local deadline=$(( $(date +%s) + $4 ))
    while :; do
        window_key_shot && window_key_near "$1" "$2" "$3" && return 0
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "keyboard run: waited $4 s for $3 at $1,$2, it is $(window_key_pixel "$1" "$2")" >&2
            return 1
        fi
        sleep 0.2
    done
}

# The whole wired update of the demo's Brisko with keys alone: home, the
# Brisko card (Right from the first), start, connect (Return once the focus
# ring is on the arrow: the device has arrived), version, updating (Escape
# there changes nothing), result (a pause there, after which the window is
# still in its place), and its home button back to the choice, where the
# first card wears the ring until a click on the page's background takes it
# away.
window_keyboard_run() {
    local begun found id w h
    begun=$(date +%s%N)
    window_start_desktop openbox "$window_shots/keyboard-manager.log" || return 1
    DISPLAY="$window_display" "$window_app" --demo >"$window_shots/keyboard.log" 2>&1 &
    window_app_pid=$!
    for _ in $(seq 300); do
        found=$(window_find) && break
        sleep 0.1
    done
    if [ -z "$found" ]; then
        echo "keyboard run: no window" >&2
        window_stop_all
        return 1
    fi
    read -r id w h window_kx window_ky <<< "$found"

    local ok=0
    # The arrow, the card of the Brisko and the result page's home button
    # show their ring where these points are.
    window_key_wait home 30 \
        && window_key Return && window_key_wait choice 10 \
        && window_key Right && window_key_wait choice 10 225 240 \
        && window_key Return && window_key_wait start 10 298 400 \
        && window_key Return && window_key_wait connect 10 \
        && window_key_wait connect 30 298 400 \
        && window_key Return && window_key_wait version 10 298 400 \
        && window_key Return && window_key_wait updating 10 \
        && window_key Escape && window_key_wait result 120 298 396 \
        && window_key_pause 4 \
        && window_key Return && window_key_wait choice 10 9 240 \
        && window_key_same_place \
        && window_click 640 420 && window_key_wait_colour 9 240 efefef 10 \
        || ok=1
    window_stop_all
    if [ "$ok" -ne 0 ]; then
        echo "  screenshots: $window_shots/keyboard-*.png" >&2
        return 1
    fi
    echo "keyboard run: home to the result and back to the choice with keys alone" \
         "($(( ($(date +%s%N) - begun) / 1000000 )) ms)"
}

# The desktop's text resolution as KDE or Xfce publish it, before the program starts.
window_set_xft_dpi_192() {  # window_set_xft_dpi_192 DISPLAY
    DISPLAY="$1" xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.antialias:\t1\nXft.dpi:\t192\n')"
}

window_test_run() {  # window_test_run SECONDS_BETWEEN_WINDOW_MANAGER_AND_WINDOW
    local status=0
    window_start_x || return 1
    window_start_wm openbox
    sleep "$1"
    DISPLAY="$window_display" "$window_test" --gtest_filter='MainWindow.*' >build/window-test.log 2>&1 || status=$?
    cat build/window-test.log
    window_stop_all
    # The test skips itself when it finds no display: here that is a failure.
    if [ "$status" -ne 0 ] || grep -q "SKIPPED" build/window-test.log \
        || grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" build/window-test.log; then
        return 1
    fi
}

for window_wm_lead in 1 0.08; do
    echo "window test, window manager started ${window_wm_lead} s before the window:"
    if ! window_test_run "$window_wm_lead"; then
        echo "window test failed" >&2
        exit 1
    fi
done

# Mostly openbox: a window mapped before it had its size came up at 128 x 128
# in about two of five fresh starts under openbox, never under fluxbox.
echo "the program on fresh X servers:"
window_runs=12 window_failures=0
for window_run in $(seq 1 "$window_runs"); do
    window_wm=openbox
    [ $(( window_run % 4 )) -eq 0 ] && window_wm=fluxbox
    window_app_run "$window_run" "$window_wm" || window_failures=$(( window_failures + 1 ))
done

echo "the program with keys alone:"
window_runs=$(( window_runs + 1 ))
window_keyboard_run || window_failures=$(( window_failures + 1 ))

# A desktop at twice the scale that says so only by Xft.dpi: on a screen of
# 2560 x 1600 the window opens at 1320 x 880, centred, the home page drawn.
echo "the program on a desktop with Xft.dpi 192:"
window_saved_screen="$window_screen_w $window_screen_h"
window_screen_w=2560 window_screen_h=1600 window_scale=2 window_setup=window_set_xft_dpi_192
window_runs=$(( window_runs + 1 ))
window_app_run xft-dpi-192 openbox || window_failures=$(( window_failures + 1 ))
read -r window_screen_w window_screen_h <<< "$window_saved_screen"
window_scale=1 window_setup=""

# The Windows program under Wine, the same checks: Wine's window is the
# program's client area, framed by the window manager. Its prefix and server
# are the Windows stage's (a server of its own, ended with the run, so that
# Wine's desktop process talks to this run's X server and no other).
# Without the Windows stage in this run (test.sh window alone) there is no
# fresh Windows program to start: that part is skipped, and says so.
window_wine_exe="build/windows-tests/VarnokFirmwareUpdater.exe"
case " ${VARNOK_TEST_STAGES:-windows} " in
    *" windows "*) window_with_wine=1 ;;
    *) window_with_wine=0 ;;
esac
if [ "$window_with_wine" -eq 0 ]; then
    echo "the Windows program under Wine: skipped, the Windows stage is not in this run" \
         "(bash scripts/test.sh windows window runs both)"
elif [ -f "$window_wine_exe" ]; then
    echo "the Windows program under Wine:"
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh
    window_wine_prefix="$root/build/wine/window"
    window_wine=(env WINEPREFIX="$window_wine_prefix" "${wine_env[@]}")
    wine_prefix_init "$window_wine_prefix"
    # Sets or removes the system's DPI (LogPixels) in the prefix.
    window_wine_dpi() {  # window_wine_dpi VALUE|none
        local key='HKCU\Control Panel\Desktop'
        if [ "$1" = none ]; then
            "${window_wine[@]}" "$wine_bin" reg delete "$key" /v LogPixels /f </dev/null >/dev/null 2>&1 || true
        else
            "${window_wine[@]}" "$wine_bin" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
        fi
        "${window_wine[@]}" "$wineserver_bin" -w
    }
    # A run that ended half-way may have left its DPI behind.
    window_wine_dpi none
    for window_run in 1 2; do
        "${window_wine[@]}" "$wineserver_bin" -k 2>/dev/null || true
        "${window_wine[@]}" "$wineserver_bin" -w
        window_wine_ok=0
        # env hands over to Wine itself: the pid the run ends is Wine's.
        window_app_run "wine-$window_run" openbox "${window_wine[@]}" "$wine_bin" "$window_wine_exe" \
            || window_wine_ok=1
        "${window_wine[@]}" "$wineserver_bin" -k 2>/dev/null || true
        "${window_wine[@]}" "$wineserver_bin" -w
        window_runs=$(( window_runs + 1 )) window_failures=$(( window_failures + window_wine_ok ))
    done

    # The system's scale as Windows keeps it (the display settings' 200 %):
    # the program, aware of each monitor's DPI, opens at 1320 x 880. The
    # value is taken out of the prefix again whatever the run's end.
    echo "the Windows program under Wine, LogPixels 192:"
    window_wine_ok=0
    "${window_wine[@]}" "$wineserver_bin" -k 2>/dev/null || true
    "${window_wine[@]}" "$wineserver_bin" -w
    if window_wine_dpi 192; then
        window_saved_screen="$window_screen_w $window_screen_h"
        window_screen_w=2560 window_screen_h=1600 window_scale=2 window_wine_border=2
        window_app_run "wine-192" openbox "${window_wine[@]}" "$wine_bin" "$window_wine_exe" || window_wine_ok=1
        read -r window_screen_w window_screen_h <<< "$window_saved_screen"
        window_scale=1 window_wine_border=0
        "${window_wine[@]}" "$wineserver_bin" -k 2>/dev/null || true
        "${window_wine[@]}" "$wineserver_bin" -w
    else
        echo "window stage: LogPixels could not be set in the Wine prefix" >&2
        window_wine_ok=1
    fi
    window_wine_dpi none
    window_runs=$(( window_runs + 1 )) window_failures=$(( window_failures + window_wine_ok ))
else
    echo "window stage: $window_wine_exe is missing (the Windows stage builds it)" >&2
    window_failures=$(( window_failures + 1 ))
fi

trap - EXIT
if [ "$window_failures" -ne 0 ]; then
    echo "the window was wrong in $window_failures of $window_runs fresh starts" \
         "(screenshots in $window_shots)" >&2
    exit 1
fi
