#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS each
# (default 60), starting from its committed seeds in fuzz/corpus/<name>.
# New inputs go to a scratch corpus, never into the committed seeds; so do
# the logs and any crash, leak, timeout or out-of-memory input found.
#
#   scripts/fuzz.sh [SECONDS]
#
# EK_FUZZ_PARALLEL runs that many targets at once (default 1; each target is
# one process, -jobs and -workers are not used). EK_FUZZ_SCRATCH names the
# scratch directory (default: a new one under the temporary directory, kept
# and printed at the end). Exits non-zero when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
parallel=${EK_FUZZ_PARALLEL:-1}
scratch=${EK_FUZZ_SCRATCH:-$(mktemp -d "${TMPDIR:-/tmp}/ekutil-fuzz.XXXXXX")}
mkdir -p "$scratch"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

run_target() {
    local target=$1 name
    name=$(basename "$target" _fuzz)
    local seeds=fuzz/corpus/$name
    [ -d "$seeds" ] || seeds=
    mkdir -p "$scratch/$name/corpus" "$scratch/$name/artifacts"
    # The scratch corpus comes first: libFuzzer writes new inputs there.
    if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -max_len=4096 \
        -artifact_prefix="$scratch/$name/artifacts/" -print_final_stats=1 \
        "$scratch/$name/corpus" $seeds >"$scratch/$name/log" 2>&1; then
        echo "$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$scratch/$name/log" || echo done)"
    else
        echo "$name: FAILED, see $scratch/$name/log and $scratch/$name/artifacts/"
        return 1
    fi
}

status=0
pids=()
for target in build/fuzz/fuzz/*_fuzz; do
    run_target "$target" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
echo "scratch corpora and logs: $scratch"
exit $status
