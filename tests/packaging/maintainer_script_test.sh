#!/usr/bin/env bash
# maintainer_script_test.sh DEB: the package's postinst, run with a stand-in
# udevadm that writes down what it was asked. Where udev runs, the rules are
# reloaded and the hidraw nodes and Varnok's USB devices triggered; where it
# does not (a container, a chroot) or udevadm is missing, nothing is asked of
# it beyond whether it runs; nothing it answers fails dpkg.
set -euo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"

mkdir "$work/bin"
cat > "$work/bin/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >> "$UDEVADM_LOG"
case "$*" in
    "control --ping") [ "$UDEV_RUNS" = yes ] ;;
    *) [ "$UDEV_COMMANDS_FAIL" != yes ] ;;
esac
FAKE
chmod +x "$work/bin/udevadm"

ping="control --ping"
reload="control --reload-rules"
hidraw="trigger --action=change --subsystem-match=hidraw"
usb="trigger --action=change --subsystem-match=usb --attr-match=idVendor=2a3c"
applied="$ping|$reload|$hidraw|$usb"

# action; udevadm present; udev runs; its commands fail; the calls expected
cases=(
    "configure;yes;yes;no;$applied"
    "configure;yes;no;no;$ping"
    "configure;no;-;-;"
    "configure;yes;yes;yes;$applied"
    "abort-upgrade;yes;yes;no;"
)

failed=0
for c in "${cases[@]}"; do
    IFS=';' read -r action present runs commands_fail expected <<<"$c"
    log="$work/udevadm.log"
    : > "$log"
    path=/nonexistent
    [ "$present" = yes ] && path="$work/bin"
    status=0
    env -i PATH="$path" UDEVADM_LOG="$log" UDEV_RUNS="$runs" UDEV_COMMANDS_FAIL="$commands_fail" \
        /bin/sh "$work/control/postinst" "$action" || status=$?
    calls=$(paste -sd '|' "$log")
    if [ "$status" -ne 0 ] || [ "$calls" != "$expected" ]; then
        echo "FAIL: postinst $action (udevadm $present, udev runs $runs, its commands fail $commands_fail):" >&2
        echo "  exit $status, udevadm asked: ${calls:-nothing}" >&2
        echo "  expected exit 0, asked: ${expected:-nothing}" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "postinst: ${#cases[@]} cases passed"
