# Sourced by the Windows scripts: the pieces every cross build of this tree
# shares. Expects $root.
# shellcheck shell=bash
win_deps="$root/build/windows-deps"
# The generators come from a native build: the caller's, when it has one
# (the test command's debug build), else one made here for them alone.
win_host="${win_host:-$root/build/windows-host}"
win_toolchain="$root/cmake/mingw-w64-x86_64.cmake"
win_juce_dir=$(dirname "$(ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -n 1)")
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1

# The build-time generators, built for this machine (a cross build cannot run
# its own), and the libraries Debian has no Windows build of.
windows_prerequisites() {
    bash "$root/scripts/install-deps.sh"
    bash "$root/scripts/install-windows-deps.sh"
    bash "$root/scripts/build-windows-deps.sh" "$win_deps"
    if [ ! -f "$win_host/build.ninja" ]; then
        cmake -S "$root" -B "$win_host" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
    fi
    cmake --build "$win_host" --target varnok_embed_tool varnok_fwimage fwutool varnok_winicon
}

# windows_configure DIR [cmake options...]: configures a cross build once,
# and again when the options differ from the last time.
windows_configure() {
    local dir=$1; shift
    local said="$*"
    [ -f "$dir/build.ninja" ] && [ "$(cat "$dir/.varnok-configured-with" 2>/dev/null)" = "$said" ] && return 0
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" \
        -DVARNOK_WINDOWS_PREFIX="$win_deps" \
        -DVARNOK_HOST_TOOLS="$win_host/host-tools.cmake" \
        -DJUCE_DIR="$win_juce_dir" \
        -DVARNOK_BUILD_BENCH=OFF "$@"
    printf '%s' "$said" >"$dir/.varnok-configured-with"
}

# Signing with Authenticode (osslsigncode, SHA-256), when a certificate is
# given in the environment:
#   VARNOK_SIGN_PKCS12          a .pfx file, its password in
#   VARNOK_SIGN_PASSWORD_FILE   (also the PIN of a token, if it needs one);
#   VARNOK_SIGN_PKCS11_URI      or the key on a hardware token (a pkcs11: URI),
#   VARNOK_SIGN_PKCS11_MODULE   with the token's PKCS#11 module, and
#   VARNOK_SIGN_PKCS11_CERT     the certificate: a pkcs11: URI or a file of
#                               the certificate chain (the key's URI if unset);
#   VARNOK_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional).

# windows_sign_mode: prints pkcs12, pkcs11 or nothing; fails on a half-given
# certificate, which must not end in a build that quietly signs nothing.
windows_sign_mode() {
    if [ -n "${VARNOK_SIGN_PKCS12:-}" ] && [ -n "${VARNOK_SIGN_PKCS11_URI:-}" ]; then
        echo "windows: give VARNOK_SIGN_PKCS12 or VARNOK_SIGN_PKCS11_URI, not both" >&2
        return 1
    fi
    if [ -n "${VARNOK_SIGN_PKCS12:-}" ]; then
        if [ ! -r "$VARNOK_SIGN_PKCS12" ]; then
            echo "windows: VARNOK_SIGN_PKCS12: cannot read $VARNOK_SIGN_PKCS12" >&2
            return 1
        fi
        if [ -z "${VARNOK_SIGN_PASSWORD_FILE:-}" ] || [ ! -r "$VARNOK_SIGN_PASSWORD_FILE" ]; then
            echo "windows: VARNOK_SIGN_PKCS12 needs its password in a file named by VARNOK_SIGN_PASSWORD_FILE" >&2
            return 1
        fi
        echo pkcs12
    elif [ -n "${VARNOK_SIGN_PKCS11_URI:-}" ]; then
        if [ -z "${VARNOK_SIGN_PKCS11_MODULE:-}" ] || [ ! -r "$VARNOK_SIGN_PKCS11_MODULE" ]; then
            echo "windows: VARNOK_SIGN_PKCS11_URI needs the token's module in VARNOK_SIGN_PKCS11_MODULE" >&2
            return 1
        fi
        if [ -n "${VARNOK_SIGN_PASSWORD_FILE:-}" ] && [ ! -r "$VARNOK_SIGN_PASSWORD_FILE" ]; then
            echo "windows: VARNOK_SIGN_PASSWORD_FILE: cannot read $VARNOK_SIGN_PASSWORD_FILE" >&2
            return 1
        fi
        echo pkcs11
    fi
}

# windows_sign MODE FILE...: signs each file in place (any signature it had
# is replaced); with no mode, takes away any signature a file still has from
# an earlier build, so that a build said to be unsigned is.
windows_sign() {
    local mode=$1 file; shift
    local args=(-h sha256 -n "Varnok Firmware Updater")
    case "$mode" in
    pkcs12) args+=(-pkcs12 "$VARNOK_SIGN_PKCS12" -readpass "$VARNOK_SIGN_PASSWORD_FILE") ;;
    pkcs11)
        args+=(-pkcs11module "$VARNOK_SIGN_PKCS11_MODULE" -key "$VARNOK_SIGN_PKCS11_URI")
        local cert=${VARNOK_SIGN_PKCS11_CERT:-$VARNOK_SIGN_PKCS11_URI}
        if [[ "$cert" == pkcs11:* ]]; then args+=(-pkcs11cert "$cert"); else args+=(-certs "$cert"); fi
        [ -z "${VARNOK_SIGN_PASSWORD_FILE:-}" ] || args+=(-readpass "$VARNOK_SIGN_PASSWORD_FILE")
        ;;
    esac
    [ -z "${VARNOK_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$VARNOK_SIGN_TIMESTAMP_URL")
    for file in "$@"; do
        rm -f "$file.unsigned" "$file.signed"
        if [ -z "$mode" ]; then
            # Fails on a file without a signature: nothing to take away then.
            if osslsigncode remove-signature -in "$file" -out "$file.unsigned" >/dev/null 2>&1; then
                mv "$file.unsigned" "$file"
            fi
            rm -f "$file.unsigned"
            continue
        fi
        if ! osslsigncode sign "${args[@]}" -in "$file" -out "$file.signed" >"$file.sign-log" 2>&1; then
            cat "$file.sign-log" >&2
            rm -f "$file.signed" "$file.sign-log"
            echo "windows: signing $file failed" >&2
            return 1
        fi
        rm -f "$file.sign-log"
        mv "$file.signed" "$file"
    done
}

# windows_package DIR: builds the programs and the packages of a configured
# cross build: the programs are signed before they are packed into the zip
# and the installer, the installer after it is made. Without a certificate
# it says so once and goes on.
windows_package() {
    local dir=$1 mode kind path programs=() installers=()
    mode=$(windows_sign_mode)
    cmake --build "$dir" --target VarnokFirmwareUpdater varnok-update
    while read -r kind path; do
        case "$kind" in
        program) programs+=("$path") ;;
        installer) installers+=("$path") ;;
        esac
    done <"$dir/windows-packages.txt"
    if [ -z "$mode" ]; then
        echo "windows: no signing certificate (VARNOK_SIGN_PKCS12 or VARNOK_SIGN_PKCS11_URI): the programs and the installer are unsigned"
    fi
    windows_sign "$mode" "${programs[@]}"
    cmake --build "$dir" --target varnok_windows_packages
    [ ${#installers[@]} -eq 0 ] || windows_sign "$mode" "${installers[@]}"
}
