# shellcheck shell=bash
# goals.sh: what the comparison scripts of bench/ share, sourced by them:
# peak memory of one command, goals met or missed and their table, and
# printing a report to standard output and a file.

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
