#!/usr/bin/env bash
# The Dask recipe (python3 -m pillow_xwd.dask_convert) from a fresh
# `cmake --install` prefix, with Debian's Python, Pillow and Dask: a cluster
# of worker processes on 127.0.0.1 converts the fixtures of tests/data and
# hostile files; the outputs are checked against libX11 (xwd_expected) and
# the failures against what was expected (tests/toolkits/dask_convert_test.py).
# The build tree is the one of scripts/test.sh and scripts/test-hosts.sh:
# after them there is nothing left to build.
#
#   scripts/test-dask.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages python3-pil python3-dask python3-distributed python3-psutil

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
prefix=$work/prefix
cmake --install build --prefix "$prefix" >/dev/null

# Debian's Python, whatever python3 comes first on PATH; the workers it
# starts inherit the environment, and with it the prefix's pillow_xwd.
# The test ends its cluster itself; the time limit is for a hang.
# Temporary files, the workers' scratch folders among them, stay in $work.
export PYTHONPATH=$prefix/lib/python3/dist-packages TMPDIR=$work
export XWD_PREFIX=$prefix XWD_EXPECTED=$PWD/build/tests/toolkits/xwd_expected
timeout --kill-after=10 240 /usr/bin/python3 -W ignore::DeprecationWarning \
    tests/toolkits/dask_convert_test.py
