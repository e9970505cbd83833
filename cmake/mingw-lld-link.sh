#!/bin/sh
# Given to the MinGW compiler driver with -wrapper: every program the driver
# starts comes through here. The link step (collect2) goes to LLVM's linker
# in its MinGW mode instead of binutils' ld, which needs minutes for each of
# the larger test programs of a debug build; the driver's own linker choice
# (-fuse-ld) cannot reach it, because the driver names its ld by full path.
# Everything else runs unchanged.
case "$(basename "$1")" in
collect2*)
    shift
    linker=$(command -v ld.lld || command -v ld.lld-14) || {
        echo "mingw-lld-link: ld.lld not found (Debian package lld)" >&2
        exit 1
    }
    # The link-time-optimisation plugin is binutils' and not used here.
    skip=
    for arg in "$@"; do
        shift
        if [ -n "$skip" ]; then
            skip=
            continue
        fi
        case "$arg" in
        -plugin) skip=yes ;;
        -plugin-opt=*) ;;
        *) set -- "$@" "$arg" ;;
        esac
    done
    exec "$linker" "$@"
    ;;
*)
    exec "$@"
    ;;
esac
