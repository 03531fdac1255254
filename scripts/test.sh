#!/usr/bin/env bash
# Installs build and test dependencies, builds, runs every test, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${build_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"

build "$root/build/test" RelWithDebInfo
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs")

build "$root/build/asan" Debug -DZANTO_SANITIZE=ON -DZANTO_BENCH=OFF
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -L unit)

# Every reader of outside data is fuzzed briefly over its seed corpus (when clang is available).
"$root/scripts/fuzz.sh"

echo "All tests passed."
