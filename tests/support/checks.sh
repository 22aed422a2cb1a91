# Shell test helpers: counted checks and their comparisons. Source it, run
# checks, end with `checks_done GROUP`.
#   check "what" COMMAND...   counts COMMAND's success or reports the failure
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
    fi
}
equal() { [ "$1" = "$2" ] || { echo "  got '$1', expected '$2'" >&2; return 1; }; }
# a > b + margin, for PSNR figures
above() { awk -v a="$1" -v b="$2" -v m="$3" 'BEGIN { exit !(a > b + m) }' || { echo "  $1 is not above $2 + $3" >&2; return 1; }; }
checks_done() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
