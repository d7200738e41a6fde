# shellcheck shell=bash
# goals.sh: what the comparison scripts of bench/ share, sourced by them:
# checking the tools they need, a scratch folder to work in, peak memory of
# one command, goals met or missed and their table, and printing a report
# to standard output and a file.

# require_tools SCRIPT TOOL...: stops SCRIPT with status 2 unless every
# TOOL is on PATH (or is a path that exists).
require_tools() {
    local script="$1" tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$script: $tool is needed" >&2; exit 2; }
    done
}

# absolute_xwdconv SCRIPT PATH: PATH made absolute, printed; stops SCRIPT
# with status 2 when there is no program there. The scripts run in their
# scratch folder, so a relative path would no longer find it.
absolute_xwdconv() {
    [[ -x "$2" ]] || { echo "$1: no xwdconv at $2" >&2; exit 2; }
    echo "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
}

# enter_scratch NAME: makes a fresh temporary folder, removed when the
# script exits, and moves into it; its path is left in `work`.
enter_scratch() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit 2
}

# peak_kib COMMAND: the peak resident memory of one run, in KiB. Outputs
# (out*) are removed first.
peak_kib() {
    rm -f out*
    /usr/bin/time -f '%M' -o peak.txt sh -c "$1" >/dev/null 2>&1
    tail -n 1 peak.txt
}

goals=()
missed=0

# goal TEXT MEASURED LIMIT: records whether MEASURED <= LIMIT; an empty
# MEASURED (no peer to compare with) is reported and not counted.
goal() {
    local text="$1" measured="$2" limit="$3" met
    if [[ -z "$measured" ]]; then
        met="no peer"
    elif awk "BEGIN { exit !($measured <= $limit) }"; then
        met="yes"
    else
        met="**no**"
        missed=1
    fi
    goals+=("| $text | ${measured:-—} | ≤ $limit | $met |")
}

# print_goals HEADING: the table of the goals recorded so far; returns 1
# when one was missed.
print_goals() {
    echo "$1"
    echo
    echo "| Goal | Measured | Target | Met |"
    echo "|---|---:|---:|---|"
    printf '%s\n' "${goals[@]}"
    echo
    [[ $missed -eq 0 ]] || echo "**A goal was missed.**"
    return $missed
}

# run_report FILE: runs `report`, copying what it prints to FILE unless
# FILE is empty, and exits with its status.
run_report() {
    local status=0
    if [[ -n "$1" ]]; then
        report | tee "$1" || status=$?
    else
        report || status=$?
    fi
    exit $status
}
