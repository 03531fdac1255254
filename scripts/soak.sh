#!/usr/bin/env bash
# A long random play of the whole instrument (the Soak scenario of the end-to-end suite, which the
# test command runs short): 100,000 key presses and MIDI messages from a fixed seed on every page
# and overlay with the transport playing, then the checks of the scenario and its figures; then the
# same round of play (every demo loaded and played, every page and overlay opened, the same dice)
# repeated, where resident memory must end each round where it ended the round before.
#
#   scripts/soak.sh            the program of the RelWithDebInfo build (about 30 minutes)
#   scripts/soak.sh --asan     the same play against a program built with AddressSanitizer and
#                              UndefinedBehaviorSanitizer: any report fails the run; memory and
#                              callback times are not judged (the sanitizers change both)
#
# ZANTO_SOAK_EVENTS, ZANTO_SOAK_ROUNDS and ZANTO_SOAK_SEED change the lengths and the dice;
# ZANTO_SOAK_BUILD and ZANTO_SOAK_ASAN_BUILD the build folders (build/test and build/asan by default).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

asan=0
case "${1:-}" in
--asan) asan=1 ;;
"") ;;
*)
    echo "usage: $0 [--asan]" >&2
    exit 2
    ;;
esac

install_packages "${build_packages[@]}" "${test_packages[@]}"
folder="${ZANTO_SOAK_BUILD:-$root/build/test}"
configure "$folder" RelWithDebInfo
cmake --build "$folder" --target zanto assets test_e2e

export ZANTO_SOAK_EVENTS="${ZANTO_SOAK_EVENTS:-100000}"
export ZANTO_SOAK_SEED="${ZANTO_SOAK_SEED:-20261214}"
export ZANTO_SOAK_ROUNDS="${ZANTO_SOAK_ROUNDS:-12}" ZANTO_SOAK_ROUND_DEMOS="${ZANTO_SOAK_ROUND_DEMOS:-10}"
# A visit (the way to one page or overlay, checked on screen) every hundredth of the run, at least
# every 1,000 events: each of the 22 kinds of visit is met four or five times.
visit_every=$((ZANTO_SOAK_EVENTS / 100))
[ "$visit_every" -ge 60 ] || visit_every=60
[ "$visit_every" -le 1000 ] || visit_every=1000
export ZANTO_SOAK_VISIT_EVERY="${ZANTO_SOAK_VISIT_EVERY:-$visit_every}"
if [ "$asan" -eq 1 ]; then
    asan_folder="${ZANTO_SOAK_ASAN_BUILD:-$root/build/asan}"
    configure "$asan_folder" Debug -DZANTO_SANITIZE=ON -DZANTO_BENCH=OFF
    cmake --build "$asan_folder" --target zanto
    export ZANTO_E2E_PROGRAM="$asan_folder/zanto" ZANTO_SOAK_SANITIZED=1
    # SDL's video driver talks to D-Bus, whose library keeps a buffer of its connection to the end
    # of the process: a leak of the system library, not of the program.
    printf 'leak:libdbus-1.so\n' >"$asan_folder/lsan-suppressions.txt"
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
    export LSAN_OPTIONS="suppressions=$asan_folder/lsan-suppressions.txt"
fi

log="$folder/soak-$(date +%Y%m%d-%H%M%S).log"
started=$(date +%s)
status=0
# The scenario's own deadlines end a hang; the run as a whole has no timeout.
"$folder/tests/test_e2e" --gtest_filter='Soak.*' >"$log" 2>&1 || status=$?
took=$(($(date +%s) - started))

grep '^SOAK ' "$log" || true
echo "soak: ${ZANTO_SOAK_EVENTS} events and ${ZANTO_SOAK_ROUNDS} rounds, seed ${ZANTO_SOAK_SEED}$([ "$asan" -eq 1 ] && echo ", AddressSanitizer build"), ${took} s; log ${log}"
if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] 2 tests' "$log"; then
    # Each failure with its message, up to the next test output line.
    sed -n '/: Failure$/,/^\[/p' "$log" | head -n 300
    grep 'Screenshots' "$log" || true
    echo "soak FAILED (details in the log)"
    exit 1
fi
echo "soak passed."
