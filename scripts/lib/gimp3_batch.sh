# shellcheck shell=bash
# Sourced where GIMP 3 runs Python-Fu batches on the plug-in (inside a
# Debian root: scripts/test-gimp3.sh, scripts/lib/gimp3_package_check.sh,
# bench/gimp.sh --gimp 3): the installed GIMP 3's programs, a fresh
# profile, the environment of a GIMP on it, and one gimp-console batch
# under a watchdog.

# gimp3_program gimp-console|gimp: the name under which the installed GIMP
# 3 provides that program: each release names it after its own version
# (gimp-console-3.0 in Debian 13; gimp-console-3.2, with gimp-console-3,
# in later ones), so the name is found, not assumed: gimp-console-3, else
# the highest gimp-console-3.N on PATH, else a plain gimp-console that
# says it is 3.x. Fails with what is missing.
gimp3_program() {
    local kind=$1 candidate
    for candidate in "$kind-3" $(compgen -c "$kind-3." | sort -u -t. -k2,2nr); do
        if command -v "$candidate" >/dev/null; then
            echo "$candidate"
            return
        fi
    done
    if command -v "$kind" >/dev/null && "$kind" --version 2>/dev/null | grep -qE ' 3\.[0-9]+'; then
        echo "$kind"
        return
    fi
    echo "no GIMP 3 $kind on PATH (neither $kind-3, $kind-3.N nor a $kind of 3.x)" >&2
    return 1
}

# shellcheck source-path=SCRIPTDIR source=host_tests.sh
. "$(dirname "${BASH_SOURCE[0]}")/host_tests.sh" # desktop_env

# gimp3_profile HOME [PLUGIN-FOLDER]: a fresh GIMP 3 profile in HOME/gimp3.
# With PLUGIN-FOLDER, that folder comes first on GIMP's plug-in path (GIMP
# takes the first of two plug-ins of a name); without, GIMP looks in its
# own folders alone, as for an installed package. Pictures open at 1:1 and
# no dialog of a first start shows, so that a screenshot holds the file's
# pixels. HOME/count-starts is the wrapper gimp3_batch starts the plug-in
# through.
gimp3_profile() {
    local home=$1 plugins=${2:-}
    mkdir -p "$home/gimp3"
    {
        [ -z "$plugins" ] ||
            echo "(plug-in-path \"$plugins:\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins\")"
        echo '(initial-zoom-to-fit no)'
        echo '(restore-session no)'
        echo '(show-tips no)'
        echo '(show-welcome-dialog no)'
        echo '(default-view (show-layer-boundary no) (show-selection no))'
    } >"$home/gimp3/gimprc"
    # A line each time GIMP starts the plug-in: a load or an export that
    # added one went to this plug-in, by GIMP's own choice.
    cat >"$home/count-starts" <<'WRAPPER'
#!/bin/sh
echo "$*" >>"$XWD_PLUGIN_STARTS"
exec "$@"
WRAPPER
    chmod +x "$home/count-starts"
}

# gimp3_env HOME: the words of an `env` command that runs a GIMP on the
# profile HOME/gimp3, with its other folders in HOME too.
gimp3_env() {
    desktop_env "$1" GIMP3_DIRECTORY="$1/gimp3"
}

# gimp3_batch HOME SCRIPT REPORT LOG SECONDS: GIMP 3's gimp-console on the
# profile HOME runs the Python-Fu SCRIPT (tests/toolkits/gimp3_checks.py
# and its jobs), which writes REPORT; its messages go to LOG. GIMP starts
# the plug-in through HOME/count-starts (GIMP_PLUGIN_DEBUG_WRAP, GIMP's own
# means of wrapping one plug-in), which counts in HOME/plugin-starts. A
# batch still running after SECONDS (a plug-in that never returns) is
# stopped by its watchdog, and fails.
gimp3_batch() {
    local home=$1 script=$2 report=$3 log=$4 seconds=$5 console
    console=$(gimp3_program gimp-console) || return 1
    # shellcheck disable=SC2046 # gimp3_env's words
    $(gimp3_env "$home") XWD_REPORT="$report" XWD_PLUGIN_STARTS="$home/plugin-starts" \
        GIMP_PLUGIN_DEBUG_WRAP=file-xwd-filter GIMP_PLUGIN_DEBUG_WRAPPER="$home/count-starts" \
        timeout --kill-after=10 "$seconds" "$console" -n -i -d -f \
        --batch-interpreter=python-fu-eval -b - --quit <"$script" >"$log" 2>&1
}
