#!/usr/bin/env bash
# scripts/lib/debian_root.sh in a broken environment: each case must fail
# with a message that names what is missing, and make no root. And a layer
# kept in memory must leave nothing there once removed.
#   debian_root_test.sh TREE
set -uo pipefail
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An apt whose configuration names no source at all.
mkdir -p "$work/apt/parts" "$work/apt/lists"
cat >"$work/apt/apt.conf" <<CONF
Dir::Etc::sourcelist "$work/apt/none.list";
Dir::Etc::sourceparts "$work/apt/parts";
Dir::State::lists "$work/apt/lists";
CONF
# A PATH with apt and the shell's tools but no mmdebstrap and no bwrap.
mkdir -p "$work/bin"
for tool in apt-get awk bash cat mkdir rm tail touch tr flock; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

failures=0
# expect_failure LABEL MESSAGE ENV...: making a root (of RELEASE, trixie
# unless ENV sets it) in that environment fails, says MESSAGE, and leaves
# no root behind.
expect_failure() {
    local label=$1 message=$2 roots=$work/roots-$1 output status release=trixie
    shift 2
    [[ " $* " != *" RELEASE="* ]] || release=$(printf '%s\n' "$@" | sed -n 's/^RELEASE=//p')
    # shellcheck disable=SC2016 # expanded by the inner shell
    output=$(env "$@" XWD_ROOTS="$roots" bash -c \
        '. "$0/scripts/lib/debian_root.sh" && debian_root_make "${RELEASE:-trixie}"' "$tree" 2>&1)
    status=$?
    if [ $status -eq 0 ] || [[ $output != *"$message"* ]] || [ -e "$roots/$release/base" ]; then
        echo "FAIL: $label: status $status, output: $output"
        failures=$((failures + 1))
    else
        echo "ok: $label: $output"
    fi
}
if command -v mmdebstrap >/dev/null && command -v bwrap >/dev/null; then
    expect_failure no-source "apt has no Debian source configured" APT_CONFIG="$work/apt/apt.conf"
    # A release the archive does not serve (as an archive may lack a suite).
    if [[ $(apt-get indextargets 'Identifier: Packages' 2>/dev/null) == *"Label: Debian"* ]]; then
        expect_failure no-suite "serves no xwd-no-such-release suite" RELEASE=xwd-no-such-release
    fi
fi
expect_failure no-mmdebstrap "mmdebstrap is not installed" PATH="$work/bin"

# A layer made in memory over another: its folder links to its files in
# /dev/shm, and removing it removes those files too, as making it afresh does.
(
    export XWD_ROOTS=$work/roots-memory
    # shellcheck source-path=SCRIPTDIR source=../../scripts/lib/debian_root.sh
    . "$tree/scripts/lib/debian_root.sh"
    mkdir -p "$XWD_ROOTS/trixie"
    debian_layer_new trixie first --in-memory
    debian_layer_new trixie second --in-memory
    first=$(readlink "$XWD_ROOTS/trixie/first")
    touch "$first/upper/kept-by-no-one"
    debian_layer_new trixie first --in-memory
    [[ $first == /dev/shm/* ]] && [ ! -e "$first" ] && [ -d "$XWD_ROOTS/trixie/first/upper" ] ||
        { echo "FAIL: a layer made afresh left its files in $first"; exit 1; }
    second=$(readlink "$XWD_ROOTS/trixie/second")
    debian_layer_remove trixie first
    debian_layer_remove trixie second
    [ ! -e "$second" ] && [ ! -e "$XWD_ROOTS/trixie/first" ] && [ ! -L "$XWD_ROOTS/trixie/second" ] ||
        { echo "FAIL: removed layers left $second or their links behind"; exit 1; }
    echo "ok: layers in memory leave nothing behind once removed"
) || failures=$((failures + 1))
[ $failures -eq 0 ]
