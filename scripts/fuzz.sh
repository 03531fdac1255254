#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly over a copy of its seed corpus,
# failing on the first crash, hang or sanitizer report. Without clang it skips, successfully.
# ZANTO_FUZZ_SECONDS sets the time per target (default 20).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzz targets skipped."
    exit 0
fi

seconds="${ZANTO_FUZZ_SECONDS:-20}"
folder="$root/build/fuzz"
cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DZANTO_FUZZ=ON -DZANTO_TESTS=OFF -DZANTO_BENCH=OFF -DZANTO_SANITIZE=ON >/dev/null

names=()
for source in "$root"/fuzz/*_fuzz.cpp; do
    names+=("$(basename "$source" _fuzz.cpp)")
done
cmake --build "$folder" --target "${names[@]/#/fuzz_}"

# The corpus grows while the fuzzer runs; it works on a copy so the repository keeps its small seeds.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for name in "${names[@]}"; do
    corpus="$work/$name"
    artifacts="$folder/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$corpus/"; fi
    # A one-bar pattern of the current version is about 100 KB; smaller limits would only ever
    # fuzz it as a truncated file.
    maxLength=16384
    if [ "$name" = pattern ]; then maxLength=131072; fi
    echo "Fuzzing $name for ${seconds}s"
    "$folder/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len="$maxLength" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$work/$name.log" || {
        tail -n 60 "$work/$name.log"
        echo "fuzz_$name failed; the input that broke it is in $artifacts/"
        exit 1
    }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$name.log" | sed "s/^/  /"
done
echo "Fuzzing passed."
