#!/usr/bin/env bash
# Builds everything with ThreadSanitizer in build/tsan and runs the unit tests and the end-to-end
# scenarios there: the audio callback, the capture callback and the main thread share state, and
# any unguarded access between them is reported. Not part of the test command: the build and the
# slowed-down scenarios take long on a small machine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${build_packages[@]}" "${test_packages[@]}"
build "$root/build/tsan" RelWithDebInfo -DZANTO_TSAN=ON -DZANTO_BENCH=OFF
# halt_on_error: a report fails the test that caused it instead of scrolling past.
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -j "$(nproc)" --timeout 3000)
echo "ThreadSanitizer found nothing."
