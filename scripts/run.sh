#!/usr/bin/env bash
# Installs what is missing, builds a Release binary, prepares ./work and starts ZANTO in a window.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${build_packages[@]}"
build_player "$root/build/release" Release -DZANTO_TESTS=OFF -DZANTO_BENCH=OFF
prepare_workdir "$root/work" "$root/build/release"

cd "$root/work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running the self-test instead (start ZANTO on a desktop to play)."
    exec "$root/build/release/zanto" --self-test
fi
export ZANTO_WINDOWED=1
# The choice saved on the SETTINGS page applies from the next start; a route set by hand wins.
export ZANTO_AUDIO_OUTPUT="${ZANTO_AUDIO_OUTPUT:-$(saved_audio_route "$root/work")}"
exec "$root/build/release/zanto"
