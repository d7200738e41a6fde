# shellcheck shell=bash
# Sourced where GIMP 3 runs Python-Fu batches on the plug-in (inside the
# Debian 13 root: scripts/test-gimp3.sh, scripts/lib/gimp3_package_check.sh,
# bench/gimp.sh --gimp 3): a fresh profile, the environment of a GIMP on
# it, and one gimp-console-3.0 batch under a watchdog.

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
    echo env HOME="$1" GIMP3_DIRECTORY="$1/gimp3" XDG_CONFIG_HOME="$1/.config" \
        XDG_CACHE_HOME="$1/.cache" XDG_DATA_HOME="$1/.local/share" XDG_RUNTIME_DIR="$1" \
        GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
}

# gimp3_batch HOME SCRIPT REPORT LOG SECONDS: gimp-console-3.0 on the
# profile HOME runs the Python-Fu SCRIPT (tests/toolkits/gimp3_checks.py
# and its jobs), which writes REPORT; its messages go to LOG. GIMP starts
# the plug-in through HOME/count-starts (GIMP_PLUGIN_DEBUG_WRAP, GIMP's own
# means of wrapping one plug-in), which counts in HOME/plugin-starts. A
# batch still running after SECONDS (a plug-in that never returns) is
# stopped by its watchdog, and fails.
gimp3_batch() {
    local home=$1 script=$2 report=$3 log=$4 seconds=$5
    # shellcheck disable=SC2046 # gimp3_env's words
    $(gimp3_env "$home") XWD_REPORT="$report" XWD_PLUGIN_STARTS="$home/plugin-starts" \
        GIMP_PLUGIN_DEBUG_WRAP=file-xwd-filter GIMP_PLUGIN_DEBUG_WRAPPER="$home/count-starts" \
        timeout --kill-after=10 "$seconds" gimp-console-3.0 -n -i -d -f \
        --batch-interpreter=python-fu-eval -b - --quit <"$script" >"$log" 2>&1
}
