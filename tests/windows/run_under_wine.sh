#!/bin/sh
# Runs a Windows program of the cross build under wine, quietly and without
# a display, with each DLL_FOLDER on the search path for its DLLs.
#
# usage: run_under_wine.sh WINE DEFAULT_PREFIX DLL_FOLDER... -- PROGRAM [ARGUMENT...]
# The prefix is $WINEPREFIX when set, else DEFAULT_PREFIX.
set -eu
if [ $# -lt 4 ]; then
    echo "usage: $0 WINE DEFAULT_PREFIX DLL_FOLDER... -- PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
wine=$1
default_prefix=$2
shift 2
# Wine sees this machine's root as drive Z:; its search path takes
# Windows names, separated by semicolons.
search_path=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    search_path="${search_path:+$search_path;}Z:$1"
    shift
done
if [ $# -lt 2 ]; then
    echo "$0: no -- PROGRAM after the DLL folders" >&2
    exit 2
fi
shift
WINEPREFIX=${WINEPREFIX:-$default_prefix}
WINEPATH=$search_path
# No debug channels, and none of the .NET and browser add-ons that wine
# would offer to install into a new prefix.
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=d"
export WINEPREFIX WINEPATH WINEDEBUG WINEDLLOVERRIDES
# The programs are console programs: no display is used, even where one is
# set.
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$@"
