# Sourced by the scripts that run the Windows programs under Wine: Debian's
# Wine programs, the environment every run shares, and the one-time set-up
# of a private prefix.
# shellcheck shell=bash
wine_bin=/usr/lib/wine/wine64
wineserver_bin=/usr/lib/wine/wineserver
# Quiet, and without the .NET and HTML engines that a new prefix offers to fetch.
wine_env=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")

# wine_prefix_init PREFIX: makes the prefix once, its standard streams closed
# (Wine's services would hold the caller's), and waits until its server ends.
wine_prefix_init() {
    local prefix=$1
    [ -f "$prefix/system.reg" ] && return 0
    mkdir -p "$prefix"
    env WINEPREFIX="$prefix" "${wine_env[@]}" "$wine_bin" wineboot -i </dev/null >/dev/null 2>&1
    env WINEPREFIX="$prefix" "$wineserver_bin" -w
}
