#!/usr/bin/env bash
# scripts/lib/debian_root.sh in a broken environment: each case must fail
# with a message that names what is missing, and make no root.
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
# expect_failure LABEL MESSAGE ENV...: making a root in that environment
# fails, says MESSAGE, and leaves no root behind.
expect_failure() {
    local label=$1 message=$2 roots=$work/roots-$1 output status
    shift 2
    output=$(env "$@" XWD_ROOTS="$roots" bash -c \
        '. "$0/scripts/lib/debian_root.sh" && debian_root_make trixie' "$tree" 2>&1)
    status=$?
    if [ $status -eq 0 ] || [[ $output != *"$message"* ]] || [ -e "$roots/trixie/base" ]; then
        echo "FAIL: $label: status $status, output: $output"
        failures=$((failures + 1))
    else
        echo "ok: $label: $output"
    fi
}
if command -v mmdebstrap >/dev/null && command -v bwrap >/dev/null; then
    expect_failure no-source "apt has no Debian source configured" APT_CONFIG="$work/apt/apt.conf"
fi
expect_failure no-mmdebstrap "mmdebstrap is not installed" PATH="$work/bin"
[ $failures -eq 0 ]
