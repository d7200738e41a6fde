# shellcheck shell=bash
# Sourced by the host tests (test-hosts.sh, test-gimp.sh, test-gimp3.sh,
# root/check-packages.sh): what they share.

# processes the sourcing script started, stopped by stop_started (kept
# when this file is sourced again)
declare -p started >/dev/null 2>&1 || started=()

# fail MESSAGE, pass MESSAGE: a check's verdict; `failures` counts the
# failed ones, which the sourcing script reports at its end.
failures=${failures:-0}
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# desktop_env HOME [NAME=VALUE...]: the words of an `env` command that runs
# a desktop program with HOME as its home and every folder of its own
# (configuration, cache, data, runtime) in HOME, settings kept in memory
# and no accessibility bus, so that nothing of this machine's user is read
# or written; NAME=VALUEs added. HOME must hold no blanks.
desktop_env() {
    local home=$1
    shift
    echo env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" GSETTINGS_BACKEND=memory \
        NO_AT_BRIDGE=1 "$@"
}
# stop_process PID: PID stopped and waited for. One that is still there ten
# seconds after TERM (GIMP can hang on its way out when a plug-in has died)
# is killed, so that a test never waits forever.
stop_process() {
    local pid=$1 tries state
    kill "$pid" 2>/dev/null || true
    for ((tries = 0; tries < 100; tries++)); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null) || break
        [[ $state != Z* ]] || break # ended, to be waited for
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
# stop_started: every process in `started` stopped by its id, and waited for.
stop_started() {
    local pid
    for pid in "${started[@]}"; do
        stop_process "$pid"
    done
}

# cut_fixtures FOLDER FILE...: each FILE cut to half its length, in FOLDER
# under its own name: files that end before their pixels do.
cut_fixtures() {
    local folder=$1 file size
    shift
    mkdir -p "$folder"
    for file in "$@"; do
        size=$(stat -c %s "$file")
        head -c $((size / 2)) "$file" >"$folder/$(basename "$file")"
    done
}

# start_xvfb FOLDER: Xvfb on a display no one uses (it picks the number and
# writes it through -displayfd), its number in $display and its process
# id added to `started`, so that stop_started stops it on the way out.
# FOLDER holds its log.
start_xvfb() {
    local fifo=$1/displayfd
    rm -f "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>"$1/xvfb.log" &
    started+=($!)
    for _ in $(seq 100); do
        [ -s "$fifo" ] && break
        sleep 0.1
    done
    display=:$(head -n1 "$fifo")
    [ "$display" != ":" ] || { echo "Xvfb did not start" >&2; cat "$1/xvfb.log" >&2; exit 1; }
}

# screen_shows FINDER PICTURE SECONDS: whether PICTURE (a PPM) appears on
# the screen of $display within SECONDS, the screen dumped (xwd -root)
# twice a second and searched by FINDER (xwd_expected).
screen_shows() {
    local finder=$1 picture=$2 seconds=$3
    for _ in $(seq $((seconds * 2))); do
        sleep 0.5
        xwd -root -silent -display "$display" >"$picture.screen.xwd"
        if "$finder" find "$picture.screen.xwd" "$picture" >/dev/null 2>&1; then
            return 0
        fi
    done
    return 1
}

# field N LINE: the Nth tab-separated field of a report's LINE (empty ones
# kept).
field() { printf '%s\n' "$2" | cut -f"$1"; }

# window_name DUMP: the window name an X11 dump carries after its fixed
# header; nothing for an X10 dump.
window_name() {
    local size
    size=$(od -An -N4 -tu4 --endian=big "$1" | tr -d ' ')
    [ "$(od -An -j4 -N4 -tu4 --endian=big "$1" | tr -d ' ')" = 7 ] && [ "$size" -gt 100 ] || return 0
    tail -c +101 "$1" | head -c $((size - 100)) | tr -d '\0'
}

# no_crash LOG WHAT: fails (fail, above) when GIMP's LOG
# tells of a plug-in that died, whatever the batch did.
no_crash() {
    if grep -i -E "crash|segmentation|wire read|stack smashing|terminated abnormally" "$1"; then
        fail "a plug-in crashed ($2)"
        return 1
    fi
}
