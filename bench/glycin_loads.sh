#!/usr/bin/env bash
# glycin_loads.sh: run by bench/glycin.sh as root in an overlay of a Debian
# root with glycin (13's glycin 1 or unstable's glycin 2), the tree at /src
# and the pictures at /work: the XWD loader of that glycin, built in
# Release and installed (scripts/lib/glycin_root.sh), against glycin's own
# PNG loader. Each load is libglycin's whole path, both
# sandboxed (bwrap): the loader started, the file streamed to it, the
# picture decoded into a memory file and mapped by the program.
# Prints the median seconds of each FILE (in /work), one a line.
#
#   bench/glycin_loads.sh RUNS FILE...
set -euo pipefail
cd /src
# shellcheck source-path=SCRIPTDIR/.. source=scripts/lib/glycin_root.sh
. scripts/lib/glycin_root.sh
runs=$1
shift
glycin_root_install /work/apt.log
glycin_root_build /work/build Release >/dev/null
host=/work/build/tests/toolkits/glycin_host
for file in "$@"; do
    # One load first: the page cache warm.
    "$host" time "/work/$file" 1 >/dev/null
    "$host" time "/work/$file" "$runs"
done
