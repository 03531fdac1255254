"""The program's MIDI files held up against an independent Standard MIDI File implementation, mido.

    mido_roundtrip.py PROBE FACTORY_FOLDER WORK_FOLDER

PROBE is zanto_midi_probe (tests/tools/midi_probe.cpp), which imports a file with the program's
reader or writes a fixed pattern with its writer. Three checks:

1. Every factory file opens in mido as a format 0 or 1 file with a tempo at time 0, 4/4 and an end
   of track on a bar line, and the notes mido sees, rounded to 48 ticks a quarter note, are
   exactly the notes the program imports: nothing dropped, merged or moved.
2. The program's own export, read by mido, holds the notes and tempo of the pattern written.
3. A file that mido writes itself, with several tracks and channels, running status, times off
   the 48-per-quarter grid and messages the program ignores, imports as the pattern it holds.

Exits 77, which the test registration counts as skipped, when this interpreter lacks mido.
"""
import pathlib
import subprocess
import sys

try:
    import mido
except ImportError:
    print("SKIPPED: this python3 cannot import mido (Debian package python3-mido)")
    sys.exit(77)

TICKS_PER_QUARTER = 48
TICKS_PER_BAR = 4 * TICKS_PER_QUARTER

failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def nearest_tick(time, division):
    return (time * TICKS_PER_QUARTER + division // 2) // division


def probe(executable, *arguments):
    """The pattern the program makes of a file: ({bpm, bars, ignored}, [(tick, pitch, velocity, length)])."""
    result = subprocess.run([executable, *arguments], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(arguments)}: {result.stderr.strip()}")
    lines = result.stdout.split("\n")
    header = {key: int(value) for key, value in (line.split() for line in lines[:3])}
    notes = [tuple(int(field) for field in line.split()) for line in lines[3:] if line]
    return header, notes


def absolute(track):
    time = 0
    for message in track:
        time += message.time
        yield time, message


def notes_seen_by_mido(midi, where):
    """Every note of the file in sequencer ticks, as mido reads it: note-ons paired with the next
    note-off (or note-on of velocity 0) of their channel and key within their track."""
    notes = []
    for track in midi.tracks:
        sounding = {}
        for time, message in absolute(track):
            if message.type not in ("note_on", "note_off"):
                continue
            key = (message.channel, message.note)
            if message.type == "note_on" and message.velocity > 0:
                if key in sounding:
                    fail(where, f"note {message.note} starts again before it ends")
                sounding[key] = (time, message.velocity)
            elif key in sounding:
                start, velocity = sounding.pop(key)
                begin = nearest_tick(start, midi.ticks_per_beat)
                notes.append((begin, message.note, velocity, nearest_tick(time, midi.ticks_per_beat) - begin))
        if sounding:
            fail(where, f"{len(sounding)} notes never end")
    return sorted(notes)


def check_one_cell_per_note(notes, where):
    """The import keeps one cell per tick and pitch and retriggers a pitch where its next note starts:
    no two notes of a pitch may start on one tick or overlap once rounded."""
    by_pitch = sorted(notes, key=lambda n: (n[1], n[0]))
    for earlier, later in zip(by_pitch, by_pitch[1:]):
        if earlier[1] == later[1] and earlier[0] + earlier[3] > later[0]:
            fail(where, f"pitch {later[1]} at tick {later[0]} collides with the note at tick {earlier[0]}")
    for note in notes:
        if note[3] < 1:
            fail(where, f"the note at tick {note[0]} rounds to no length")


def track_end(track):
    ends = [time for time, message in absolute(track) if message.type == "end_of_track"]
    return ends[-1] if ends else None


def check_factory_file(executable, path):
    where = str(path)
    midi = mido.MidiFile(str(path))
    if midi.type not in (0, 1):
        fail(where, f"format {midi.type}")
    first = list(absolute(midi.tracks[0]))
    tempos = [message.tempo for time, message in first if message.type == "set_tempo" and time == 0]
    if not tempos:
        fail(where, "no tempo at time 0")
        return 0
    if not any(m.type == "time_signature" and (m.numerator, m.denominator) == (4, 4) for t, m in first if t == 0):
        fail(where, "no 4/4 time signature at time 0")
    for index, track in enumerate(midi.tracks):
        if not any(message.type == "track_name" for message in track):
            fail(where, f"track {index} has no name")
    ends = {track_end(track) for track in midi.tracks}
    bar_length = midi.ticks_per_beat * 4
    if len(ends) != 1 or None in ends or next(iter(ends)) % bar_length:
        fail(where, f"the tracks end at {sorted(ends, key=str)}, not together on a bar line")
        return 0
    if midi.type == 1:
        channels = [{m.channel for m in track if hasattr(m, "channel")} for track in midi.tracks]
        if channels[0] or any(len(used) != 1 for used in channels[1:]):
            fail(where, f"format 1 wants a tempo track and one channel a part track: {channels}")
        elif len(set.union(*channels[1:])) != len(channels) - 1:
            fail(where, f"two parts share a channel: {channels}")

    expected = notes_seen_by_mido(midi, where)
    check_one_cell_per_note(expected, where)
    header, imported = probe(executable, "read", str(path))
    bars = next(iter(ends)) // bar_length
    wanted = {"bpm": 60_000_000 // tempos[0], "bars": bars, "ignored": 0}
    if header != wanted:
        fail(where, f"imported as {header}, mido sees {wanted}")
    if imported != expected:
        missing = sorted(set(expected) - set(imported))[:5]
        extra = sorted(set(imported) - set(expected))[:5]
        fail(where, f"{len(imported)} notes imported, mido sees {len(expected)}; missing {missing}, unlike {extra}")
    return len(expected)


def check_factory(executable, factory):
    files = sorted(factory.glob("*/*.mid"))
    if not files:
        fail(str(factory), "no factory MIDI files")
    total = sum(check_factory_file(executable, path) for path in files)
    print(f"factory: {len(files)} files, {total} notes, each as mido sees it")


def check_export(executable, work):
    path = work / "export.mid"
    header, written = probe(executable, "write", str(path))
    midi = mido.MidiFile(str(path))
    where = "export"
    if (midi.type, midi.ticks_per_beat, len(midi.tracks)) != (0, TICKS_PER_QUARTER, 1):
        fail(where, f"format {midi.type}, {midi.ticks_per_beat} ticks a quarter, {len(midi.tracks)} tracks")
    tempos = [m.tempo for t, m in absolute(midi.tracks[0]) if m.type == "set_tempo" and t == 0]
    if [60_000_000 // tempo for tempo in tempos] != [header["bpm"]]:
        fail(where, f"tempos {tempos} for {header['bpm']} bpm")
    if track_end(midi.tracks[0]) != header["bars"] * TICKS_PER_BAR:
        fail(where, f"ends at {track_end(midi.tracks[0])}, not after {header['bars']} bars")
    seen = notes_seen_by_mido(midi, where)
    if seen != written:
        fail(where, f"mido reads {seen}, the pattern holds {written}")
    print(f"export: {len(written)} notes at {header['bpm']} bpm read back by mido")


# The pattern of the file mido writes: (tick, pitch, velocity, length) in sequencer ticks, by part.
MIDO_PARTS = {
    ("Lead", 2): [(0, 72, 100, 24), (24, 74, 90, 24), (48, 76, 95, 48), (96, 79, 110, 90), (192, 77, 80, 12),
                  (204, 76, 70, 12), (216, 74, 85, 168)],
    ("Bass", 5): [(0, 36, 120, 40), (48, 36, 60, 8), (96, 43, 110, 96), (192, 41, 115, 96), (288, 38, 100, 96)],
    ("Pad", 14): [(0, 60, 50, 192), (0, 64, 50, 192), (0, 67, 50, 192), (192, 62, 55, 192), (192, 65, 55, 192)],
}
MIDO_DIVISION = 480
MIDO_BARS = 2
MIDO_BPM = 105  # mido rounds its tempo to 571429 microseconds, a hair slower than 105 bpm


def part_track(name, channel, notes, offsets):
    """A track for one part in absolute file time: note times pulled off the 48-per-quarter grid by
    up to the half tick that the import rounds away, note-offs as note-ons of velocity 0 on the
    lead (running status throughout) and as note-offs elsewhere, around messages the pattern
    ignores."""
    scale = MIDO_DIVISION // TICKS_PER_QUARTER
    events = [(0, mido.MetaMessage("track_name", name=name)),
              (0, mido.Message("program_change", channel=channel, program=channel * 5)),
              (0, mido.Message("control_change", channel=channel, control=7, value=100))]
    for index, (tick, pitch, velocity, length) in enumerate(notes):
        shift = offsets[index % len(offsets)]
        on_time = max(tick * scale + shift, 0)
        events.append((on_time, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
        off_time = (tick + length) * scale - abs(shift)
        if name == "Lead":
            events.append((off_time, mido.Message("note_on", channel=channel, note=pitch, velocity=0)))
        else:
            events.append((off_time, mido.Message("note_off", channel=channel, note=pitch, velocity=64)))
    events += [(120, mido.Message("pitchwheel", channel=channel, pitch=2000)),
               (130, mido.Message("aftertouch", channel=channel, value=40)),
               (140, mido.Message("polytouch", channel=channel, note=60, value=30))]
    if name == "Bass":
        events.append((150, mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01])))
    events.sort(key=lambda event: (event[0], event[1].type == "note_on" and event[1].velocity > 0))
    return events


def to_track(events, end):
    track = mido.MidiTrack()
    previous = 0
    for time, message in events:
        track.append(message.copy(time=time - previous))
        previous = time
    track.append(mido.MetaMessage("end_of_track", time=end - previous))
    return track


def bytes_without_running_status(midi):
    """The size the file would have with a status byte on every message."""
    def variable_length(value):
        return len(mido.midifiles.midifiles.encode_variable_int(value))
    size = 14
    for track in midi.tracks:
        size += 8
        for message in track:
            size += variable_length(message.time)
            if message.type == "sysex":
                size += 2 + variable_length(len(message.data) + 1) + len(message.data)
            else:
                size += len(message.bytes())
    return size


def check_mido_file(executable, work):
    where = "mido file"
    end = MIDO_BARS * 4 * MIDO_DIVISION
    midi = mido.MidiFile(type=1, ticks_per_beat=MIDO_DIVISION)
    midi.tracks.append(to_track([(0, mido.MetaMessage("track_name", name="Tempo")),
                                 (0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(MIDO_BPM))),
                                 (0, mido.MetaMessage("time_signature", numerator=4, denominator=4))], end))
    for (name, channel), notes in MIDO_PARTS.items():
        midi.tracks.append(to_track(part_track(name, channel, notes, [0, 4, -5, 3, -2]), end))
    path = work / "mido.mid"
    midi.save(str(path))
    saved = path.stat().st_size
    if saved >= bytes_without_running_status(midi):
        fail(where, "mido wrote no running status, so the file does not test it")

    header, imported = probe(executable, "read", str(path))
    expected = sorted(note for notes in MIDO_PARTS.values() for note in notes)
    if header != {"bpm": MIDO_BPM, "bars": MIDO_BARS, "ignored": 0}:
        fail(where, f"imported as {header}")
    if imported != expected:
        fail(where, f"imported {imported}, wrote {expected}")
    print(f"mido file: {len(expected)} notes in {len(MIDO_PARTS)} tracks, "
          f"{bytes_without_running_status(midi) - saved} status bytes left to running status")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    executable, factory, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    check_factory(executable, factory)
    check_export(executable, work)
    check_mido_file(executable, work)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
