#!/usr/bin/env bash
# What xwdconv writes for every real dump of the tree, as digests: each file
# of tests/data and samples converted to PNG, PAM and X11 XWD at the default
# depth (the smallest that holds the picture exactly, so no quantiser
# choice is involved), to X10 XWD where 8 bits hold it, and each PNG it
# wrote read back to XWD (through the host's inflater). A conversion that fails is listed with its
# exit status, so that a build that refuses where another converts differs
# too. Two builds (two architectures, ISA-L or zlib) that print the same
# lines wrote the same bytes.
#
#   scripts/lib/conversion_digests.sh XWDCONV SOURCE_TREE WORK_FOLDER
set -euo pipefail

xwdconv=$1
tree=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
inputs=("$tree"/tests/data/*.xwd "$tree"/samples/*.xwd)

# batch NAME OPTION...: every input converted with the options into NAME/.
batch() {
    local name=$1 status=0
    shift
    mkdir -p "$work/$name"
    "$xwdconv" convert "$@" --out-dir "$work/$name" "${inputs[@]}" >/dev/null 2>&1 || status=$?
    echo "$name: exit $status"
}
batch png --to png
batch pam --to pam
batch xwd --to xwd
# X10 stops at 8 bits: only the pictures that 8 bits hold exactly (what
# xwdconv wrote for them in X11 has at most 8 bits per pixel), so that no
# quantiser choice enters.
x11_inputs=("${inputs[@]}")
inputs=()
for input in "${x11_inputs[@]}"; do
    written=$work/xwd/$(basename "$input")
    if "$xwdconv" info "$written" 2>/dev/null | grep -Eq ', [1-8] bits per pixel,'; then
        inputs+=("$input")
    fi
done
batch x10 --to xwd --x10
inputs=("$work"/png/*.png)
batch png-to-xwd --to xwd
(cd "$work" && find . -type f | LC_ALL=C sort | xargs sha256sum)
