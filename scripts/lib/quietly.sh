# shellcheck shell=bash
# Sourced by the scripts that run long steps in a Debian root: a step's
# output is kept aside and shown only when the step fails, and each step
# that ends says so with the script's time.

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# quietly COMMAND...: COMMAND's output shown (its last 60 lines) only when
# it fails; the whole of it stays in $log until the next step.
quietly() {
    "$@" >"$log" 2>&1 || {
        tail -n 60 "$log"
        echo "failed: $*" >&2
        return 1
    }
}

# step TEXT: TEXT and the seconds since the script began.
step() { printf '  %s (%s s)\n' "$*" "$SECONDS"; }
