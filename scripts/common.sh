# Shared by the run and test commands: package installation and the build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are missing; does nothing (and needs no network) when all are there.
install_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

build_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libasound2)
# xvfb, xdotool and x11-apps (xwd): the end-to-end suite plays the program on a virtual display.
# sox: an audio program that reads the exported WAV files back.
# python3-mido: another Standard MIDI File implementation that the MIDI files are checked against;
# the test calls /usr/bin/python3, the interpreter this package installs into.
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool x11-apps
    python3-mido sox)

# configure <folder> <build type> [extra cmake options...]
configure() {
    local folder="$1" type="$2"
    shift 2
    cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

# build <folder> <build type> [extra cmake options...]: every target, tools and tests included.
build() {
    configure "$@"
    cmake --build "$1"
}

# build_player <folder> <build type> [extra cmake options...]: only the program, its headless
# renderer and the files the program reads from its working folder (the `assets` target: glyph
# sheet, factory samples, drum kits, MIDI patterns and demo projects). The generators' own tools
# and the benchmarks a player never runs are left out.
build_player() {
    configure "$@"
    cmake --build "$1" --target zanto zanto-render assets
}

# Prepares the working folder: everything the program reads, and the folders it saves into.
prepare_workdir() {
    local work="$1" build_folder="$2"
    mkdir -p "$work"
    cp "$build_folder/font.bmp" "$work/font.bmp"
    for folder in Patterns Projects Samples DrumSamples Exports MIDI; do
        mkdir -p "$work/$folder"
    done
    # The factory wavetables and grain sources are refreshed; the user's own files beside them stay.
    for factory in "$build_folder"/Samples/Factory-*; do
        if [ -d "$factory" ]; then cp -r "$factory" "$work/Samples/"; fi
    done
    # The built-in drum kits likewise: their sixteen files are refreshed, the user's samples stay.
    for kit in "$build_folder"/DrumSamples/*/; do
        if [ -d "$kit" ]; then cp -r "${kit%/}" "$work/DrumSamples/"; fi
    done
    # The factory MIDI patterns are replaced whole, so a pattern the build no longer makes goes
    # too; the user's own files in MIDI/ stay.
    if [ -d "$build_folder/MIDI/Factory" ]; then
        rm -rf "$work/MIDI/Factory"
        cp -r "$build_folder/MIDI/Factory" "$work/MIDI/"
    fi
    # The demo projects likewise: Projects/Factory is the build's alone; the user's slots and save
    # folders beside it stay.
    if [ -d "$build_folder/Projects/Factory" ]; then
        rm -rf "$work/Projects/Factory"
        cp -r "$build_folder/Projects/Factory" "$work/Projects/"
    fi
    [ -e "$work/audio-output.txt" ] || echo auto >"$work/audio-output.txt"
    [ -e "$work/midi-channel.txt" ] || echo 0 >"$work/midi-channel.txt"
}

# The audio route saved on the SETTINGS page (work/audio-output.txt), as ZANTO_AUDIO_OUTPUT takes
# it: the program only reads the variable, so whatever starts it applies the saved choice.
# Anything but the three words gives "auto".
saved_audio_route() {
    local word=""
    if [ -r "$1/audio-output.txt" ]; then read -r word <"$1/audio-output.txt" || true; fi
    case "$word" in
    auto | bluetooth | internal) echo "$word" ;;
    *) echo auto ;;
    esac
}
