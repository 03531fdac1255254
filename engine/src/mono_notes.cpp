// Held-key memory of the Mono and Legato voice modes.
#include <vora/mono_notes.h>

namespace vora {

// Reuses the slot of a held note on the same channel, else takes a free slot, else evicts the slot
// with the smallest age.
void MonoNotes::press(int note, int channel, float velocity) {
    Note* entry = nullptr;
    for (Note& n : notes_) {
        if (inUse(n) && n.note == note && n.channel == channel) {
            entry = &n;
            break;
        }
    }
    if (entry) {
        // Capped so that a stuck controller repeating note-ons cannot wrap the count to 0.
        if (entry->presses < 65535) ++entry->presses;
    } else {
        for (Note& n : notes_) {
            if (!inUse(n)) {
                entry = &n;
                break;
            }
        }
        if (!entry) {
            entry = &notes_[0];
            for (Note& n : notes_) {
                if (n.age < entry->age) entry = &n;
            }
        }
        *entry = Note{};
        entry->note = note;
        entry->channel = channel;
        entry->presses = 1;
    }
    entry->velocity = velocity;
    entry->latched = false;
    // Each press gets a fresh, larger stamp, which latest() uses to find the newest note.
    entry->age = ++age_;
}

// Returns false when the note is not held; at zero presses a held pedal keeps the slot as latched
// instead of freeing it.
bool MonoNotes::release(int note, int channel, bool pedalDown) {
    for (Note& n : notes_) {
        if (!inUse(n) || n.note != note || n.channel != channel) continue;
        if (n.presses > 0) --n.presses;
        if (n.presses == 0) {
            n.latched = pedalDown;
            if (!pedalDown) n = Note{};
        }
        return true;
    }
    return false;
}

void MonoNotes::unlatch(int channel) {
    for (Note& n : notes_) {
        if (n.channel != channel || !n.latched) continue;
        n.latched = false;
        // Only slots with no remaining presses are freed; pressed notes just lose the latch.
        if (n.presses == 0) n = Note{};
    }
}

const MonoNotes::Note* MonoNotes::latest() const {
    const Note* best = nullptr;
    for (const Note& n : notes_) {
        if (inUse(n) && (!best || n.age > best->age)) best = &n;
    }
    return best;
}

void MonoNotes::remove(int channel) {
    for (Note& n : notes_) {
        if (inUse(n) && n.channel == channel) n = Note{};
    }
}

void MonoNotes::clear() {
    notes_.fill(Note{});
    // Restarting the stamp is harmless because every slot was just emptied.
    age_ = 0;
}

} // namespace vora
