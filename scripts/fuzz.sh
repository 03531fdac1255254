#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one over a copy of its seed corpus, one
# after the other, failing on the first crash, hang or sanitizer report. Without clang it skips,
# successfully.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]
#
# SECONDS is the time per target (else ZANTO_FUZZ_SECONDS, else 20: the test command's brief run).
# NAMEs pick targets (assets, drum_file, drum_text, midi, pattern, preset, project, song, wave;
# ZANTO_FUZZ_TARGETS takes the same list); without them every target runs.
# ZANTO_FUZZ_RUNS=N runs each target for N executions instead of a time (libFuzzer's -runs); a
# SECONDS given as well still caps the time. For long runs beside other work: nice -n 10 scripts/fuzz.sh
# Each target's log is kept in build/fuzz/logs/<name>.log.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzz targets skipped."
    exit 0
fi

seconds=""
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi
runs="${ZANTO_FUZZ_RUNS:-}"
if [ -n "$runs" ] && ! [[ "$runs" =~ ^[0-9]+$ ]]; then
    echo "ZANTO_FUZZ_RUNS must be a number of executions, not '$runs'." >&2
    exit 2
fi
if [ -z "$seconds" ]; then
    seconds="${ZANTO_FUZZ_SECONDS:-}"
    # A number of runs alone bounds the run; otherwise the brief default.
    if [ -z "$seconds" ] && [ -z "$runs" ]; then seconds=20; fi
fi
if [ -n "$seconds" ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "The time per target must be a number of seconds, not '$seconds'." >&2
    exit 2
fi

known=()
for source in "$root"/fuzz/*_fuzz.cpp; do
    known+=("$(basename "$source" _fuzz.cpp)")
done
names=("$@")
if [ "${#names[@]}" -eq 0 ] && [ -n "${ZANTO_FUZZ_TARGETS:-}" ]; then
    read -r -a names <<<"$ZANTO_FUZZ_TARGETS"
fi
if [ "${#names[@]}" -eq 0 ]; then names=("${known[@]}"); fi
for name in "${names[@]}"; do
    if [ ! -f "$root/fuzz/${name}_fuzz.cpp" ]; then
        echo "No fuzz target '$name'; there are: ${known[*]}" >&2
        exit 2
    fi
done

folder="$root/build/fuzz"
cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DZANTO_FUZZ=ON -DZANTO_TESTS=OFF -DZANTO_BENCH=OFF -DZANTO_SANITIZE=ON >/dev/null
cmake --build "$folder" --target "${names[@]/#/fuzz_}"

# The corpus grows while the fuzzer runs; it works on a copy so the repository keeps its small seeds.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
logs="$folder/logs"
mkdir -p "$logs"
for name in "${names[@]}"; do
    corpus="$work/$name"
    artifacts="$folder/artifacts/$name"
    log="$logs/$name.log"
    mkdir -p "$corpus" "$artifacts"
    if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$corpus/"; fi
    # A one-bar pattern of the current version is about 100 KB; smaller limits would only ever
    # fuzz it as a truncated file.
    maxLength=16384
    if [ "$name" = pattern ]; then maxLength=131072; fi
    limits=()
    what=""
    if [ -n "$runs" ]; then
        limits+=(-runs="$runs")
        what="$runs runs"
    fi
    if [ -n "$seconds" ]; then
        limits+=(-max_total_time="$seconds")
        what="${what:+$what, at most }${seconds}s"
    fi
    echo "Fuzzing $name for $what"
    started=$SECONDS
    "$folder/fuzz/fuzz_$name" "${limits[@]}" -timeout=10 -rss_limit_mb=1024 -max_len="$maxLength" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$log" || {
        tail -n 60 "$log"
        echo "fuzz_$name failed; the input that broke it is in $artifacts/ (log: $log)"
        exit 1
    }
    # The last status line carries the coverage reached: "#N DONE cov: .. ft: .. corp: ..".
    grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1 | sed "s/^/  /"
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$log" | sed "s/^/  /"
    echo "  took $((SECONDS - started))s"
done
echo "Fuzzing passed."
