#!/usr/bin/env bash
# Decodes the same folders with a Linux build's xwd_decode_digest and with
# a Windows build's (run through COMMAND, wine for example) and fails, with
# the lines that differ, unless both print the same.
#
# usage: compare_digests.sh LINUX_PROGRAM LINUX_ROOT WINDOWS_ROOT FOLDER... -- COMMAND...
#   FOLDER is relative to both roots, which name one source tree as each
#   build sees it.
set -euo pipefail
if [ $# -lt 6 ]; then
    echo "usage: $0 LINUX_PROGRAM LINUX_ROOT WINDOWS_ROOT FOLDER... -- COMMAND..." >&2
    exit 2
fi
linux_program=$1
linux_root=$2
windows_root=$3
shift 3
linux_folders=()
windows_folders=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    linux_folders+=("$linux_root/$1")
    windows_folders+=("$windows_root/$1")
    shift
done
if [ $# -lt 2 ]; then
    echo "$0: no -- COMMAND after the folders" >&2
    exit 2
fi
shift

linux_lines=$(mktemp)
windows_lines=$(mktemp)
trap 'rm -f "$linux_lines" "$windows_lines"' EXIT
"$linux_program" "${linux_folders[@]}" >"$linux_lines"
# The Windows C library may end its lines with CR LF.
"$@" "${windows_folders[@]}" | tr -d '\r' >"$windows_lines"
if ! diff -u "$linux_lines" "$windows_lines"; then
    echo "FAIL: the Windows build decodes the files above differently" >&2
    exit 1
fi
echo "$(wc -l <"$linux_lines") files decoded alike"
