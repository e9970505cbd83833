#!/usr/bin/env bash
# signing_test.sh DIR: packs the configured Windows cross build in DIR the
# way scripts/build-windows.sh does (windows_package), first without a
# certificate, then with a throwaway one made here (its own root, a
# code-signing certificate and a time-stamp authority served on the loopback
# address), and checks with osslsigncode against that root:
#   - without a certificate the build says once that it is unsigned, goes on,
#     and leaves no file signed;
#   - a half-given certificate stops it before anything is built;
#   - with one, both programs, the programs in the zip and the installer carry
#     one SHA-256 signature and an RFC 3161 time stamp that verify;
#   - a copy with one byte flipped, or the right file against another root,
#     fails verification;
#   - a key on a PKCS#11 token (SoftHSM) signs as well, with the certificate
#     from the token or from a file.
# Nothing of the certificates outlives the test. Leaves DIR signed, for the
# installer's tests that follow.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dir=$(realpath "$1")
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-signing.XXXXXX")
tsa_pid=""
cleanup() {
    [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
unset VARNOK_SIGN_PKCS12 VARNOK_SIGN_PASSWORD_FILE VARNOK_SIGN_PKCS11_URI VARNOK_SIGN_PKCS11_MODULE \
    VARNOK_SIGN_PKCS11_CERT VARNOK_SIGN_TIMESTAMP_URL

# --- A throwaway public key infrastructure ---------------------------------
cd "$work"
cat >extensions.cnf <<'EOF'
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
# make_root NAME: a self-signed root, NAME.key and NAME.pem.
make_root() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
# issue NAME SUBJECT EXTENSIONS: a key and certificate issued by the test root.
issue() {
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA test-root.pem -CAkey test-root.key -CAcreateserial -days 1 \
        -extfile extensions.cnf -extensions "$3" -out "$1.pem" 2>/dev/null
}
make_root test-root
make_root other-root
issue signer "/CN=Varnok Test Signer/O=Varnok" signer
issue tsa "/CN=Varnok Test Time Stamps" tsa
printf 'throwaway pass phrase' >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile test-root.pem \
    -passout file:password -out signer.pfx

# The time-stamp authority: RFC 3161 over HTTP on the loopback address.
cat >tsa.cnf <<'EOF'
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsa.serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
echo 01 >tsa.serial
cat >tsa.py <<'EOF'
import http.server, subprocess
class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
                                "-signer", "tsa.pem", "-inkey", "tsa.key", "-chain", "test-root.pem",
                                "-out", "/dev/stdout"], input=query, capture_output=True)
        self.send_response(200 if reply.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 tsa.py >tsa.port 2>tsa.log &
tsa_pid=$!
for _ in $(seq 100); do [ -s tsa.port ] && break; sleep 0.1; done
[ -s tsa.port ] || { cat tsa.log >&2; echo "FAIL: the time-stamp authority did not start" >&2; exit 1; }
tsa_url="http://127.0.0.1:$(cat tsa.port)/"

# --- What windows_package makes --------------------------------------------
programs=() installers=()
while read -r kind path; do
    case "$kind" in
    program) programs+=("$path") ;;
    installer) installers+=("$path") ;;
    zip) zip=$path ;;
    esac
done <"$dir/windows-packages.txt"
[ ${#installers[@]} -eq 1 ] || fail "no installer among the packages (is nsis installed?)"

# verify FILE [ROOT]: osslsigncode's verdict on FILE against ROOT (the test
# root); its report in verify.out.
verify() {
    osslsigncode verify -in "$1" -CAfile "$work/${2:-test-root}.pem" -TSA-CAfile "$work/${2:-test-root}.pem" \
        >"$work/verify.out" 2>&1
}

# --- Without a certificate --------------------------------------------------
cd "$root"
if ! (windows_package "$dir") >"$work/unsigned.out" 2>&1; then
    cat "$work/unsigned.out" >&2
    fail "the build stopped without a certificate"
fi
# The build's own output (compiler warnings included) may say "unsigned" too.
said=$(grep -c "^windows: no signing certificate .*: the programs and the installer are unsigned$" \
    "$work/unsigned.out" || true)
[ "$said" -eq 1 ] || fail "without a certificate the build said that it is unsigned $said times, not once"
for file in "${programs[@]}" "${installers[@]}"; do
    if verify "$file" || ! grep -q "No signature found" "$work/verify.out"; then
        fail "$(basename "$file") is signed after a build without a certificate"
    fi
done

# --- Half-given certificates stop the build ---------------------------------
half_given=(
    "VARNOK_SIGN_PKCS12=$work/signer.pfx|needs its password"
    "VARNOK_SIGN_PKCS12=$work/signer.pfx VARNOK_SIGN_PASSWORD_FILE=$work/missing|needs its password"
    "VARNOK_SIGN_PKCS12=$work/missing.pfx VARNOK_SIGN_PASSWORD_FILE=$work/password|cannot read"
    "VARNOK_SIGN_PKCS11_URI=pkcs11:object=signer|needs the token's module"
    "VARNOK_SIGN_PKCS12=$work/signer.pfx VARNOK_SIGN_PASSWORD_FILE=$work/password VARNOK_SIGN_PKCS11_URI=pkcs11:object=signer|not both"
)
for case in "${half_given[@]}"; do
    settings=${case%%|*} expected=${case#*|}
    # shellcheck disable=SC2086
    if out=$(env $settings bash -c "root='$root'; source '$root/scripts/windows-env.sh'; windows_sign_mode" 2>&1); then
        fail "$settings: accepted as a certificate ($out)"
    elif [[ "$out" != *"$expected"* ]]; then
        fail "$settings: said '$out', not '$expected'"
    fi
done

# --- With a certificate in a PKCS#12 file and a time stamp ------------------
if ! (VARNOK_SIGN_PKCS12="$work/signer.pfx" VARNOK_SIGN_PASSWORD_FILE="$work/password" \
      VARNOK_SIGN_TIMESTAMP_URL="$tsa_url" windows_package "$dir") >"$work/signed.out" 2>&1; then
    cat "$work/signed.out" >&2
    fail "the signed build failed"
fi
grep -q "^windows: no signing certificate" "$work/signed.out" && fail "a signed build said it is unsigned"

# The programs as the zip holds them, beside those the build left.
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
mapfile -t zipped < <(find "$work/unzipped" -name '*.exe' | sort)
[ ${#zipped[@]} -eq ${#programs[@]} ] || fail "the zip holds ${#zipped[@]} programs, not ${#programs[@]}"

# check_signed FILE: one signature, SHA-256, time-stamped, verified.
check_signed() {
    local name
    name=$(basename "$1")
    if ! verify "$1"; then
        fail "$name does not verify against the test root"
        sed 's/^/    /' "$work/verify.out" >&2
        return
    fi
    grep -q "^Message digest algorithm  *: SHA256" "$work/verify.out" || fail "$name: digest is not SHA-256"
    grep -q "^Signature verification: ok" "$work/verify.out" || fail "$name: no verified signature"
    grep -q "^Number of verified signatures: 1$" "$work/verify.out" || fail "$name: not exactly one signature"
    grep -q "Subject: /CN=Varnok Test Signer/O=Varnok" "$work/verify.out" || fail "$name: not signed by the test signer"
    grep -q "^Timestamp Server Signature verification: ok" "$work/verify.out" || fail "$name: no verified time stamp"
}
for file in "${programs[@]}" "${zipped[@]}" "${installers[@]}"; do
    check_signed "$file"
done

# The signature covers the file: one byte flipped in a copy (in the code of
# a program, in the packed data of the installer) and it no longer verifies.
for file in "${programs[0]}" "${installers[@]}"; do
    copy="$work/flipped-$(basename "$file")"
    cp "$file" "$copy"
    at=$(( $(stat -c %s "$copy") / 2 ))
    byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
    printf '%b' "$(printf '\\%03o' $(( byte ^ 0xFF )))" | dd of="$copy" bs=1 seek="$at" conv=notrunc status=none
    cmp -s "$file" "$copy" && fail "the byte was not flipped"
    if verify "$copy"; then
        fail "$(basename "$file") with byte $at flipped still verifies"
    elif ! grep -q "MISMATCH" "$work/verify.out"; then
        fail "$(basename "$file") with byte $at flipped failed, but not on its digest"
    fi
done
# Against a root that did not issue the certificate, it does not verify.
verify "${programs[0]}" other-root && fail "$(basename "${programs[0]}") verifies against another root"

# --- With the key on a PKCS#11 token ----------------------------------------
export SOFTHSM2_CONF="$work/softhsm2.conf"
mkdir "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" >"$SOFTHSM2_CONF"
module=/usr/lib/softhsm/libsofthsm2.so
printf '4711' >"$work/pin"
openssl pkcs8 -topk8 -nocrypt -in "$work/signer.key" -out "$work/signer.p8"
openssl x509 -in "$work/signer.pem" -outform DER -out "$work/signer.der"
softhsm2-util --init-token --free --label varnok-test --pin 4711 --so-pin 4712 >/dev/null
softhsm2-util --import "$work/signer.p8" --token varnok-test --label signer --id 01 --pin 4711 >/dev/null
pkcs11-tool --module "$module" --token-label varnok-test --login --pin 4711 \
    --write-object "$work/signer.der" --type cert --id 01 --label signer >/dev/null
# key URI | certificate (a token URI, a file, or empty: the key's URI)
token_cases=(
    "pkcs11:token=varnok-test;object=signer|"
    "pkcs11:token=varnok-test;object=signer;type=private|pkcs11:token=varnok-test;object=signer;type=cert"
    "pkcs11:token=varnok-test;object=signer;type=private|$work/signer.pem"
)
for case in "${token_cases[@]}"; do
    copy="$work/token-$(basename "${programs[-1]}")"
    cp "${programs[-1]}" "$copy"
    osslsigncode remove-signature -in "$copy" -out "$copy.bare" >/dev/null 2>&1
    mv "$copy.bare" "$copy"
    if ! (export VARNOK_SIGN_PKCS11_URI="${case%%|*}" VARNOK_SIGN_PKCS11_MODULE="$module" \
              VARNOK_SIGN_PKCS11_CERT="${case#*|}" VARNOK_SIGN_PASSWORD_FILE="$work/pin" \
              VARNOK_SIGN_TIMESTAMP_URL="$tsa_url"
          mode=$(windows_sign_mode) && [ "$mode" = pkcs11 ] && windows_sign "$mode" "$copy") >"$work/token.out" 2>&1; then
        sed 's/^/    /' "$work/token.out" >&2
        fail "signing with the token ($case) failed"
        continue
    fi
    check_signed "$copy"
done

[ "$failed" -eq 0 ] || exit 1
echo "signing: programs, zip and installer signed and verified; flipped byte, other root, no certificate and token checked"
