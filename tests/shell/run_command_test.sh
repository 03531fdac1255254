#!/usr/bin/env bash
# The run command applies the audio route saved on the SETTINGS page: each saved word, a missing
# or damaged file, and a route set by hand in the environment.
source "$1/scripts/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
    local content="$1" wanted="$2"
    if [ "$content" = "(missing)" ]; then rm -f "$work/audio-output.txt"; else printf '%s' "$content" >"$work/audio-output.txt"; fi
    local got
    got="$(saved_audio_route "$work")"
    if [ "$got" != "$wanted" ]; then
        echo "audio-output.txt '$content': got '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}
expect $'bluetooth\n' bluetooth
expect $'internal\n' internal
expect $'auto\n' auto
expect 'internal' internal
expect $'../../etc\n' auto
expect '' auto
expect '(missing)' auto

# run.sh keeps a route given by hand and otherwise exports the saved one; its line runs here with
# `root` pointing at a scratch checkout whose work/ holds a saved choice.
mkdir -p "$work/root/work"
printf 'bluetooth\n' >"$work/root/work/audio-output.txt"
line="$(grep -F 'export ZANTO_AUDIO_OUTPUT=' "$1/scripts/run.sh")"
for given in "" internal; do
    got="$(env -u ZANTO_AUDIO_OUTPUT ${given:+ZANTO_AUDIO_OUTPUT=$given} bash -c \
        "source '$1/scripts/common.sh'; root='$work/root'; $line; echo \$ZANTO_AUDIO_OUTPUT")"
    wanted="${given:-bluetooth}"
    if [ "$got" != "$wanted" ]; then
        echo "run.sh with ZANTO_AUDIO_OUTPUT='$given': got '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "run command audio route: all cases passed"
exit "$failures"
