// A long random play of the whole instrument: keys drawn from a fixed seed on every page and in
// every overlay, with the transport playing the patterns, the drums and the song for most of the
// run, while a MIDI keyboard (a FIFO) plays notes at the same time. Every so often a visit takes
// the player to one page or overlay and confirms on screen that it opened, so each is played in
// on every round of visits, not only when the dice happen to lead there.
//
// Checked throughout: the program stays up and answers (visits reach their page, STAT lines keep
// coming), the audio never stalls. At the end: nothing beyond the clip level and no stuck output
// in the whole capture, silence within a few seconds of stopping the transport and pressing
// panic, resident memory flat after the first minute, and every file the run saved loads again.
//
// The test command runs a short play; scripts/soak.sh runs the same scenario for 100,000 events.
// ZANTO_SOAK_EVENTS and ZANTO_SOAK_SEED choose the length and the dice, ZANTO_SOAK_VISIT_EVERY the
// events from one visit to the next (each visit takes a few screenshots); ZANTO_SOAK_SANITIZED=1
// (a sanitizer build, much slower and hungrier) leaves out the memory and callback-time limits.
// ZANTO_SOAK_ROUNDS and ZANTO_SOAK_ROUND_DEMOS set the rounds of the second scenario (the same play
// repeated) and the demos each round loads.
#include "e2e/program_test.h"
#include "e2e/saved_files.h"
#include "e2e/screens.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t defaultSeed = 20261214;
constexpr int defaultEvents = 1000;
constexpr int defaultVisitEvery = 60; // events from one visit to the next
constexpr int keysPerBatch = 40;
constexpr int keyDelayMs = 5;
// Keys right after a visit stay in the overlay it opened: no page turns, no B.
constexpr int keysInOverlay = 15;
constexpr double rssSampleSeconds = 10.0;
constexpr double rssSettleSeconds = 60.0;
// Shorter runs load a demo or two after the first minute, which is no leak: only a soak is judged.
constexpr double rssJudgedAfterSeconds = 300.0;
constexpr double rssGrowthLimit = 0.05;
// The repeated round: every demo, each played with a few seconds of keyboard over it.
// Six, so that each half's lowest end is the lowest of two or three rounds: a round's end swings
// by several per cent with where the allocator placed what it loaded, and with four rounds the
// earlier floor was round 2 alone, which one lucky placement can set low.
constexpr int defaultRounds = 6;
constexpr int demoCount = 10;
constexpr int defaultRoundDemos = 2;
constexpr int midiPerDemo = 25;
// A callback slower than the audio it made; on a shared two-core machine a few happen, a load the
// program cannot carry makes many.
constexpr double slowShareLimit = 0.01;
// STAT comes every 10 s; an export holds the main loop for a while, a hang for ever.
constexpr double statGapLimitSeconds = 120.0;
// After stop and panic: tails of reverb and delay may ring on, then the output is still.
constexpr double silenceWithinSeconds = 6.0;
constexpr double silentStretchSeconds = 1.0;
constexpr int silentPeak = 8; // of 32767: dither of a tail's last bits, nothing audible

std::uint32_t environmentNumber(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

bool sanitizedBuild() {
    const char* text = std::getenv("ZANTO_SOAK_SANITIZED");
    return text && std::string(text) == "1";
}

struct WeightedKey {
    const char* name;
    int weight;
};

// Every mapped key but MENU, which ends the run, and START, which stops the transport on most
// pages (panic): the visits press START where it starts the transport, and panic now and then.
constexpr WeightedKey playKeys[] = {
    {"Up", 4},     {"Down", 4},   {"Left", 5},        {"Right", 5},
    {"Return", 3}, {"Escape", 1}, {"q", 2},           {"e", 2},
    {"o", 1},      {"z", 2},      {"s", 1},           {"F1", 1},
    {"r", 1},      {"w", 1},      {"bracketleft", 1}, {"bracketright", 1},
};
constexpr WeightedKey overlayKeys[] = {
    {"Up", 3}, {"Down", 3}, {"Left", 3}, {"Right", 3},       {"Return", 2},       {"z", 2},
    {"o", 1},  {"s", 1},    {"F1", 1},   {"bracketleft", 1}, {"bracketright", 1},
};

template <std::size_t N> const char* draw(std::mt19937& random, const WeightedKey (&table)[N]) {
    int total = 0;
    for (const WeightedKey& key : table) total += key.weight;
    // The modulo keeps the draw independent of the library's distributions.
    int pick = static_cast<int>(random() % static_cast<std::uint32_t>(total));
    std::size_t k = 0;
    while (pick >= table[k].weight) pick -= table[k++].weight;
    return table[k].name;
}

// The page cycle in page order (0..20), as the tabs name the pages.
const std::vector<std::string> pageCycle = {"OSC 1", "OSC 2",    "OSC 3",   "SAMPLE", "FILTER", "EFFECTS",
                                            "LFO",   "DRAW",     "MOD",     "MIX",    "PRESET", "GRAIN GEN",
                                            "NOISE", "DRUMS",    "PROJECT", "SONG",   "SCOPE",  "HELP",
                                            "ROLL",  "SETTINGS", "TRACK"};
const std::vector<std::string> soundPages = {"OSC 1", "OSC 2", "OSC 3", "SAMPLE", "FILTER", "EFFECTS",
                                             "LFO",   "DRAW",  "MOD",   "PRESET", "NOISE"};

int pageIndex(const std::string& tab) {
    const auto found = std::find(pageCycle.begin(), pageCycle.end(), tab);
    return found == pageCycle.end() ? -1 : static_cast<int>(found - pageCycle.begin());
}

const std::string wavBrowserHelp = "UP/DOWN SELECT   A LOAD   B BACK";
const std::string drumBrowserHelp = "UP/DOWN SELECT   A OPEN / LOAD   Y PREVIEW   B BACK";
const std::string songHints = "A CELL MENU   X COPY   Y PASTE";
const std::string songHelp = "SELECT SONG ON/OFF   START PLAY/STOP   R2 SET LENGTH";

struct StatLine {
    double at = 0; // seconds since the start of the run, as the test saw it
    unsigned long callbacks = 0, entered = 0, slow = 0;
};

struct RssSample {
    double at;
    long kib;
};

class Soak : public ProgramTest {
  protected:
    // ---- reading the screen ----

    Frame look(const std::string& label) {
        const auto before = Clock::now();
        Frame f = screenshot(label);
        lookSeconds_ += std::chrono::duration<double>(Clock::now() - before).count();
        ++looks_;
        return f;
    }

    std::string helpLine(const Frame& f) const { return screen().text(f, 32, 648, 76); }
    bool rollPlain(const Frame& f) const {
        return screen().currentTab(f) == "ROLL" && screen().text(f, 32, 130, 40).starts_with("SYNTH ");
    }
    bool browserHeader(const Frame& f) const {
        const std::string header = screen().text(f, 32, 132, 40);
        return header.starts_with("<  ") && header.ends_with("  >");
    }
    bool songPlain(const Frame& f) const {
        return screen().currentTab(f) == "SONG" && screen().text(f, 32, 590, 30) == songHints &&
               helpLine(f) == songHelp;
    }
    bool drumGrid(const Frame& f) const {
        return screen().currentTab(f) == "DRUMS" && screen().text(f, 32, 130, 14) == "DRUM SEQUENCER";
    }
    // The roll menu's selected row (0..12), marked by an accent bar at its left, or -1 when the
    // menu is not open.
    int rollMenuRow(const Frame& f) const {
        if (screen().text(f, 52, 140, 15, 2) != "PIANO ROLL MENU") return -1;
        for (int k = 0; k < 13; ++k)
            if (f.at(41, 190 + 31 * k) == Rgb{246, 176, 94}) return k;
        return -1;
    }
    bool nameKeyboard(const Frame& f, const std::string& title) const {
        return screen().text(f, 104, 148, 12, 2) == title;
    }

    // Screenshots until `shows` holds or `ms` pass; unlike waitForScreen, not seeing it is no
    // failure by itself (a random state may keep an overlay shut), only a count.
    bool sees(const std::string& label, const std::function<bool(const Frame&)>& shows, int ms = 1500) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            const Frame f = look(label);
            if (!f.empty() && shows(f)) return true;
            if (Clock::now() > deadline || !running()) return false;
        }
    }

    // ---- moving about ----

    // Turns pages with L1/R1 until the tab reads `target`, pressing B whenever a page turn does not
    // move (a browser, a menu or a name entry holds the keys).
    bool goTo(const std::string& target) {
        const int want = pageIndex(target);
        for (int attempt = 0; attempt < 10 && running(); ++attempt) {
            const Frame f = look("to " + target);
            const std::string tab = screen().currentTab(f);
            if (tab == target) return true;
            const int at = pageIndex(tab);
            if (at < 0) {
                press({"Escape"});
                continue;
            }
            const int ahead = (want - at + 21) % 21;
            press(std::vector<std::string>(static_cast<std::size_t>(ahead <= 10 ? ahead : 21 - ahead),
                                           ahead <= 10 ? "e" : "q"));
            // The program draws about every 32 ms: the turn shows within a few frames, or the keys
            // went to something that holds them.
            if (!sees(
                    "page turn", [&](const Frame& g) { return screen().currentTab(g) != tab; }, 600))
                press({"Escape"});
        }
        return false;
    }

    // B until `plain` holds, for pages whose overlays B closes one at a time.
    bool settle(const std::function<bool(const Frame&)>& plain, const std::string& back = "Escape") {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (sees("settle", plain, 0)) return true;
            press({back});
        }
        return sees("settle", plain, 500);
    }

    void press(const std::vector<std::string>& names) {
        if (names.empty()) return;
        keys(names, keyDelayMs);
        events_ += static_cast<int>(names.size());
    }

    // ---- the visits ----

    struct Visit {
        std::string name;
        std::function<bool()> open; // true once the screen shows it open
    };

    std::vector<Visit> visits() {
        const auto transport = Visit{"the transport playing", [&] { return startTransport(); }};
        return {
            {"a demo project loaded", [&] { return loadDemo(); }},
            transport,
            {"the pattern browser", [&] { return midiBrowser(true); }},
            {"the roll menu",
             [&] { return rollOverlay({"s"}, [&](const Frame& f) { return rollMenuRow(f) >= 0; }); }},
            {"the pattern name keyboard",
             [&] {
                 if (!rollOverlay({"s"}, [&](const Frame& f) { return rollMenuRow(f) >= 0; })) return false;
                 // The menu keeps its row from the last time: SAVE AS is row 1.
                 const int row = rollMenuRow(lastFrame());
                 press(std::vector<std::string>(static_cast<std::size_t>(row > 1 ? row - 1 : 1 - row),
                                                row > 1 ? "Up" : "Down"));
                 press({"Return"});
                 return sees("pattern name", [&](const Frame& f) { return nameKeyboard(f, "SAVE PATTERN"); });
             }},
            {"the MIDI browser", [&] { return midiBrowser(false); }},
            transport,
            {"the drum settings",
             [&] {
                 if (!drumPage()) return false;
                 press({"bracketright"});
                 return sees("drum settings", [&](const Frame& f) {
                     return screen().text(f, 32, 130, 14) == "DRUM SETTINGS";
                 });
             }},
            {"the drum sample browser",
             [&] {
                 if (!drumPage()) return false;
                 press({"o"});
                 return sees("drum browser", [&](const Frame& f) { return helpLine(f) == drumBrowserHelp; });
             }},
            {"the SONG page", [&] { return songPage(); }},
            {"the song cell menu",
             [&] {
                 // Cells are locked while the song plays: START on the SONG page stops it.
                 for (int attempt = 0; attempt < 2; ++attempt) {
                     if (!songPage()) return false;
                     press({"Return"});
                     if (sees("cell menu", [&](const Frame& f) {
                             return screen().currentTab(f) == "SONG" &&
                                    screen().text(f, 32, 590, 30) != songHints;
                         }))
                         return true;
                     press({"space"});
                 }
                 return false;
             }},
            {"the XY editor",
             [&] {
                 for (int attempt = 0; attempt < 2; ++attempt) {
                     if (!songPage()) return false;
                     press({"Escape"});
                     if (sees("XY editor", [&](const Frame& f) {
                             return screen().currentTab(f) == "SONG" && helpLine(f) != songHelp;
                         }))
                         return true;
                 }
                 return false;
             }},
            transport,
            {"the MIX page", [&] { return goTo("MIX"); }},
            {"the PROJECT name keyboard",
             [&] {
                 if (!toProjectPlace(static_cast<int>(random_() % 8))) return false;
                 press({"s"});
                 return sees("project name", [&](const Frame& f) { return nameKeyboard(f, "SAVE PROJECT"); });
             }},
            {"the GRAIN GEN page", [&] { return grainPage(); }},
            {"the WAV browser",
             [&] {
                 if (!goTo("OSC 1")) return false;
                 press({"o"});
                 return sees("WAV browser", [&](const Frame& f) { return helpLine(f) == wavBrowserHelp; });
             }},
            transport,
            {"a sound page", [&] { return goTo(soundPages[random_() % soundPages.size()]); }},
            {"the second HELP page",
             [&] {
                 if (!goTo("HELP")) return false;
                 const std::string title = screen().pageTitle(lastFrame());
                 press({"bracketright"});
                 return sees("help page", [&](const Frame& f) { return screen().pageTitle(f) != title; });
             }},
            {"the SCOPE, SETTINGS or TRACK page",
             [&] {
                 static const char* const pages[] = {"SCOPE", "SETTINGS", "TRACK"};
                 return goTo(pages[random_() % 3]);
             }},
            {"panic on a sound page",
             [&] {
                 if (!goTo(soundPages[random_() % soundPages.size()])) return false;
                 press({"space"});
                 return running();
             }},
        };
    }

    // An overlay of the ROLL page. In the song-slot edit mode SELECT and recall save and load the
    // slot instead of opening anything; B moves on to the next mode.
    bool rollOverlay(const std::vector<std::string>& open, const std::function<bool(const Frame&)>& shows) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!goTo("ROLL") || !settle([&](const Frame& f) { return rollPlain(f); })) return false;
            press(open);
            if (sees("roll overlay", shows, 800)) return true;
            press({"Escape"});
        }
        return false;
    }

    bool stepTo(const std::string& what, const std::function<bool(const Frame&)>& shows,
                const std::string& key, int most) {
        for (int step = 0; step <= most; ++step) {
            if (sees(what, shows, 150)) return true;
            press({key});
        }
        return false;
    }

    bool songPage() {
        return goTo("SONG") && settle([&](const Frame& f) { return songPlain(f); });
    }

    bool drumPage() {
        if (!goTo("DRUMS")) return false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Frame f = look("drums");
            if (drumGrid(f)) return true;
            press({screen().text(f, 32, 130, 14) == "DRUM SETTINGS" ? "bracketleft" : "Escape"});
        }
        return sees("drum grid", [&](const Frame& f) { return drumGrid(f); });
    }

    // The MIDI and pattern browser of the ROLL page: its saved patterns, or a genre of factory
    // MIDI files.
    bool midiBrowser(bool savedPatterns) {
        if (!rollOverlay({"F1"}, [&](const Frame& f) { return browserHeader(f); })) return false;
        const std::string want = "<  SAVED PATTERNS  >";
        return stepTo(
            "browser group",
            [&](const Frame& f) {
                const std::string header = screen().text(f, 32, 132, 40);
                return savedPatterns ? header == want
                                     : browserHeader(f) && header != want && header != "<  MY MIDI  >";
            },
            "Right", 7);
    }

    // The PROJECT page's place (0..7 the user slots, 8..17 the demos) as its title reads, or -1.
    int projectPlace(const Frame& f) const {
        const std::string title = screen().pageTitle(f);
        int number = 0;
        if (std::sscanf(title.c_str(), "PROJECT SLOT %d", &number) == 1) return number - 1;
        if (std::sscanf(title.c_str(), "DEMO %d", &number) == 1) return 7 + number;
        return -1;
    }

    bool toProjectPlace(int place) {
        if (!goTo("PROJECT")) return false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int at = projectPlace(look("project place"));
            if (at == place) return true;
            if (at < 0) { // the name keyboard or a question holds the keys
                press({"Escape"});
                continue;
            }
            press(std::vector<std::string>(static_cast<std::size_t>((place - at + 18) % 18), "Right"));
            if (sees(
                    "project place", [&](const Frame& f) { return projectPlace(f) == place; }, 800))
                return true;
        }
        return false;
    }

    // One of the ten demos, a different one each time.
    bool loadDemo() {
        if (!toProjectPlace(8 + static_cast<int>(random_() % 10))) return false;
        press({"Return"});
        return sees(
            "demo loaded", [&](const Frame& f) { return screen().status(f).starts_with("LOADED "); }, 10000);
    }

    // The transport stopped for sure, then started from the SONG page, which switches the song
    // and the drums on with it. START on a sound page is panic, and panic stops the transport
    // whatever it was doing: no need to read its state first.
    bool startTransport() {
        if (!goTo(soundPages[random_() % soundPages.size()])) return false;
        press({"space"});
        if (!songPage()) return false;
        press({"space"});
        return true;
    }

    // A granular sound of the library on the selected track, which the GRAIN GEN page needs.
    bool grainPage() {
        if (!goTo("PRESET")) return false;
        if (!stepTo(
                "the CATEGORY row", [&](const Frame& f) { return screen().rowSelected(f, 0); }, "Up", 3))
            return false;
        if (!stepTo(
                "GRANULAR",
                [&](const Frame& f) {
                    return screen().rowValue(f, "CATEGORY") == std::optional<std::string>("GRANULAR");
                },
                "Right", 7))
            return false;
        press({"Down"});
        press(std::vector<std::string>(random_() % 8, "Right"));
        press({"Return"});
        if (!sees(
                "granular sound", [&](const Frame& f) { return screen().status(f).starts_with("LOADED "); },
                5000))
            return false;
        press({"e"});
        return sees("GRAIN GEN", [&](const Frame& f) { return screen().currentTab(f) == "GRAIN GEN"; });
    }

    // ---- the MIDI keyboard ----

    void playMidi(MidiKeyboard& keyboard) {
        const std::uint32_t kind = random_() % 10;
        std::vector<unsigned char> message;
        if (kind < 5 || held_.empty()) {
            const auto note = static_cast<unsigned char>(36 + random_() % 60);
            message = {0x90, note, static_cast<unsigned char>(1 + random_() % 127)};
            held_.insert(note);
        } else if (kind < 8) {
            auto it = held_.begin();
            std::advance(it, static_cast<long>(random_() % held_.size()));
            message = {0x80, *it, 0};
            held_.erase(it);
        } else if (kind == 8) {
            message = {0xB0, static_cast<unsigned char>(random_() % 2 ? 1 : 64),
                       static_cast<unsigned char>(random_() % 128)};
        } else {
            message = {0xE0, 0, static_cast<unsigned char>(random_() % 128)};
        }
        EXPECT_TRUE(keyboard.send(message)) << "the MIDI FIFO took no more bytes";
        ++events_;
        ++midiEvents_;
    }

    // The player lets go of every key, the pedal and the wheels.
    void releaseMidi(MidiKeyboard& keyboard) {
        for (unsigned char note : held_) keyboard.send({0x80, note, 0});
        held_.clear();
        keyboard.send({0xB0, 64, 0});
        keyboard.send({0xB0, 1, 0});
        keyboard.send({0xE0, 0, 64});
    }

    // ---- watching the program ----

    double seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

    void sampleRss() {
        const long kib = residentKib();
        if (kib > 0) rss_.push_back({seconds(), kib});
    }

    // The STAT lines printed so far, stamped with the time the test first saw each.
    void readStats() {
        std::stringstream text(stderrText());
        std::string line;
        std::size_t index = 0;
        while (std::getline(text, line)) {
            if (!line.starts_with("STAT ")) continue;
            if (index++ < stats_.size()) continue;
            StatLine stat;
            stat.at = seconds();
            std::sscanf(line.c_str(), "STAT callbacks=%lu entered=%lu slow=%lu", &stat.callbacks,
                        &stat.entered, &stat.slow);
            stats_.push_back(stat);
        }
        lastStatAt_ = stats_.empty() ? 0.0 : stats_.back().at;
    }

    void watch() {
        if (seconds() >= nextRss_) {
            sampleRss();
            nextRss_ += rssSampleSeconds;
        }
        readStats();
        const double since = seconds() - lastStatAt_;
        ASSERT_LT(since, statGapLimitSeconds)
            << "no STAT line for " << since << " s: the main loop hangs; standard error ends:\n"
            << tail(stderrText());
    }

    static std::string tail(const std::string& text) {
        return text.size() > 3000 ? "..." + text.substr(text.size() - 3000) : text;
    }

    std::mt19937 random_{defaultSeed};
    int events_ = 0;
    int midiEvents_ = 0;
    int visitsDone_ = 0;
    int looks_ = 0;
    double lookSeconds_ = 0;
    std::set<unsigned char> held_;
    Clock::time_point started_;
    double nextRss_ = 0;
    double lastStatAt_ = 0;
    std::vector<RssSample> rss_;
    std::vector<StatLine> stats_;
};

TEST_F(Soak, TheWholeInstrumentPlayedAtRandomStaysUpSoundsRightAndKeepsItsFiles) {
    const int total = static_cast<int>(environmentNumber("ZANTO_SOAK_EVENTS", defaultEvents));
    const std::uint32_t seed = environmentNumber("ZANTO_SOAK_SEED", defaultSeed);
    const bool sanitized = sanitizedBuild();
    const int visitEvery =
        std::max(1, static_cast<int>(environmentNumber("ZANTO_SOAK_VISIT_EVERY", defaultVisitEvery)));
    random_.seed(seed);

    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    ASSERT_TRUE(waitForCapture(framesOf(0.3)));
    started_ = Clock::now();
    sampleRss();
    nextRss_ = rssSampleSeconds;

    const std::vector<Visit> round = visits();
    std::vector<int> opened(round.size(), 0);
    std::vector<int> tried(round.size(), 0);
    std::size_t next = 0;
    int failedInARow = 0;
    int keysLeftInOverlay = 0;

    while (events_ < total) {
        // A visit every so often, in a fixed order, so that every round goes everywhere.
        if (events_ / visitEvery >= visitsDone_) {
            ++visitsDone_;
            const std::size_t v = next++ % round.size();
            ++tried[v];
            const bool seen = round[v].open();
            // The run's progress, for a person following a long one.
            std::printf("visit %d at event %d, %.0f s: %s %s\n", visitsDone_, events_, seconds(),
                        round[v].name.c_str(), seen ? "seen" : "not seen");
            std::fflush(stdout);
            if (seen) {
                ++opened[v];
                failedInARow = 0;
            } else {
                ++failedInARow;
            }
            ASSERT_TRUE(running()) << "the program ended during the visit to " << round[v].name << " (event "
                                   << events_ << "); standard error:\n"
                                   << tail(stderrText());
            // A program that answers reaches some visit within a few tries whatever its state.
            ASSERT_LT(failedInARow, 4)
                << "four visits in a row never showed their page (the last: " << round[v].name << ", event "
                << events_ << "): the program stopped answering keys; the screen reads:\n"
                << screen().describe(lastFrame());
            keysLeftInOverlay = keysInOverlay;
        }
        std::vector<std::string> batch;
        while (static_cast<int>(batch.size()) < keysPerBatch &&
               events_ + static_cast<int>(batch.size()) < total)
            batch.emplace_back(keysLeftInOverlay-- > 0 ? draw(random_, overlayKeys)
                                                       : draw(random_, playKeys));
        press(batch);
        // The keyboard player plays on between the batches: about one message for five keys.
        for (std::uint32_t m = random_() % (2 * keysPerBatch / 5 + 1); m > 0 && events_ < total; --m)
            playMidi(keyboard);
        press(batch);
        ASSERT_TRUE(running()) << "the program ended at event " << events_ << "; standard error:\n"
                               << tail(stderrText());
        watch();
        if (HasFatalFailure()) return;
    }
    const double playSeconds = seconds();

    // The end: every key let go, the transport stopped, panic pressed on a sound page.
    releaseMidi(keyboard);
    ASSERT_TRUE(running());
    // Panic stops the transport from any state; START on the SONG page then starts it and
    // stops it again the way a player stops a song, and panic follows on a sound page.
    ASSERT_TRUE(goTo("OSC 1")) << "OSC 1 could not be reached at the end; the screen reads:\n"
                               << screen().describe(lastFrame());
    press({"space"});
    ASSERT_TRUE(songPage()) << "the SONG page could not be reached at the end; the screen reads:\n"
                            << screen().describe(lastFrame());
    press({"space"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    press({"space"});
    ASSERT_TRUE(goTo("OSC 1"));
    press({"space"});
    const std::size_t quiet = capturedFrames();
    ASSERT_TRUE(waitForCapture(quiet + framesOf(silenceWithinSeconds + silentStretchSeconds), 60000));
    sampleRss();
    readStats();
    ASSERT_EQ(quitWithMenu(), 0) << tail(stderrText());

    // ---- what the run leaves to judge ----
    const Capture c = capture();
    const std::string err = stderrText();
    std::printf("SOAK events=%d (MIDI %d) seed=%u visits=%d play=%.1f s total=%.1f s\n", events_, midiEvents_,
                seed, visitsDone_, playSeconds, seconds());
    std::printf("SOAK screenshots=%d (%.0f ms each)\n", looks_, looks_ ? 1000 * lookSeconds_ / looks_ : 0.0);
    for (std::size_t v = 0; v < round.size(); ++v)
        if (tried[v] > 0)
            std::printf("SOAK visit %-40s opened %d of %d\n", round[v].name.c_str(), opened[v], tried[v]);

    EXPECT_EQ(err.find("AUDIO stalled"), std::string::npos) << "the audio stalled:\n" << tail(err);
    for (const char* report :
         {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << "a sanitizer report:\n" << tail(err);
    EXPECT_LE(peak(c, 0, c.frames()), captureRail) << "a sample beyond the clip level";
    EXPECT_LT(longestStuckRun(c), framesOf(0.1)) << "the output stuck at one value";
    EXPECT_NE(firstSound(c, 0, quiet), std::nullopt) << "the run was never heard";

    // Silence after stop and panic: some stretch of a second within the allowance holds no sound.
    bool silent = false;
    const std::size_t stretch = framesOf(silentStretchSeconds);
    for (std::size_t from = quiet; from + stretch <= c.frames() && !silent; from += framesOf(0.1))
        silent = peak(c, from, from + stretch) <= silentPeak;
    EXPECT_TRUE(silent) << "still sounding " << silenceWithinSeconds
                        << " s after the transport stopped and panic: a stuck note (peak of the last second "
                        << peak(c, c.frames() - stretch, c.frames()) << ")";

    // Every page and overlay was played in, once the run was long enough to go round.
    if (visitsDone_ >= static_cast<int>(round.size())) {
        std::set<std::string> missed;
        for (std::size_t v = 0; v < round.size(); ++v)
            if (opened[v] == 0) missed.insert(round[v].name);
        std::string names;
        for (const std::string& name : missed) names += "\n  " + name;
        EXPECT_TRUE(missed.empty()) << "never seen open in " << visitsDone_ << " visits:" << names;
    }

    // The audio callbacks: none stuck, few slow.
    ASSERT_FALSE(stats_.empty()) << "no STAT line in the whole run";
    const StatLine& last = stats_.back();
    std::printf("SOAK STAT lines=%zu callbacks=%lu entered=%lu slow=%lu (first slow %lu)\n", stats_.size(),
                last.callbacks, last.entered, last.slow, stats_.front().slow);
    for (const StatLine& stat : stats_)
        EXPECT_LE(stat.entered, stat.callbacks + 1)
            << "a callback entered but never finished at " << stat.at << " s";
    if (!sanitized && last.callbacks > 0) {
        EXPECT_LT(static_cast<double>(last.slow) / static_cast<double>(last.callbacks), slowShareLimit)
            << last.slow << " of " << last.callbacks << " callbacks were slower than the audio they made";
    }

    // Memory: no higher late in the run than it already reached. What is resident at one moment
    // depends on what the dice have loaded by then (demos, sounds, grain sources and samples swing
    // it by a fifth within minutes, and a random play reaches new material for many minutes), so
    // neither a single sample nor a quarter's median says whether memory leaks. A leak lifts the
    // ceiling: the highest sample of the last quarter is compared with the highest of the first
    // half after the first minute.
    std::string samples;
    for (const RssSample& s : rss_) samples += " " + std::to_string(s.kib);
    std::vector<long> after;
    for (const RssSample& s : rss_)
        if (s.at >= rssSettleSeconds) after.push_back(s.kib);
    std::printf("SOAK RSS KiB first=%ld", rss_.empty() ? -1L : rss_.front().kib);
    if (!after.empty()) std::printf(" after-1-min=%ld", after.front());
    std::printf(" last=%ld samples=%zu\n", rss_.empty() ? -1L : rss_.back().kib, rss_.size());
    if (!sanitized && !rss_.empty() && rss_.back().at >= rssJudgedAfterSeconds && after.size() >= 8) {
        const std::size_t quarter = after.size() / 4;
        const long earlyPeak = *std::max_element(after.begin(), after.begin() + after.size() / 2);
        const long latePeak = *std::max_element(after.end() - quarter, after.end());
        const double peakGrowth =
            static_cast<double>(latePeak - earlyPeak) / static_cast<double>(earlyPeak);
        std::printf("SOAK RSS after the first minute: peak of the first half %ld KiB, of the last quarter %ld "
                    "KiB (%+.2f %%)\n",
                    earlyPeak, latePeak, 100.0 * peakGrowth);
        EXPECT_LT(peakGrowth, rssGrowthLimit)
            << "resident memory rose " << 100.0 * peakGrowth
            << " % above the first half's peak late in the run; samples (KiB):" << samples;
    }

    // Every file the run saved loads again.
    const SavedFilesReport files = checkSavedFiles(workDir());
    std::printf("SOAK files checked=%d:", files.checked());
    for (const auto& [kind, count] : files.loaded) std::printf(" %s %d,", kind.c_str(), count);
    std::printf(" failed %zu\n", files.failures.size());
    std::fflush(stdout);
    for (const std::string& failure : files.failures)
        ADD_FAILURE() << "a saved file does not load: " << failure;
    for (const std::string& name : files.leftovers) ADD_FAILURE() << "a save left " << name << " behind";
}

// The same round of the evening again and again: each demo loaded in turn and played with the
// keyboard over it, and on the way every page and overlay opened, with the same dice every round.
// A round loads the same material each time, so what is resident at its end is what was resident
// at the end of the round before; a leak lifts it round by round. (The random play above cannot
// say this as sharply: its dice reach new material for many minutes.)
TEST_F(Soak, RoundAfterRoundOfTheSamePlayKeepsMemoryFlat) {
    const int rounds = static_cast<int>(environmentNumber("ZANTO_SOAK_ROUNDS", defaultRounds));
    const std::uint32_t seed = environmentNumber("ZANTO_SOAK_SEED", defaultSeed);
    const bool sanitized = sanitizedBuild();
    // Each demo of the round brings its share of the visits: all of them once a round has every demo.
    const int demos = std::clamp(static_cast<int>(environmentNumber("ZANTO_SOAK_ROUND_DEMOS", defaultRoundDemos)),
                                 1, demoCount);

    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    ASSERT_TRUE(waitForCapture(framesOf(0.3)));
    started_ = Clock::now();

    std::vector<long> ends;
    for (int r = 0; r < rounds; ++r) {
        random_.seed(seed);
        const std::vector<Visit> round = visits();
        int opened = 0;
        std::size_t visited = 0;
        for (int demo = 0; demo < demos; ++demo) {
            ASSERT_TRUE(toProjectPlace(8 + demo)) << "demo " << demo + 1 << " could not be reached; the screen reads:\n"
                                                  << screen().describe(lastFrame());
            press({"Return"});
            ASSERT_TRUE(sees(
                "demo loaded", [&](const Frame& f) { return screen().status(f).starts_with("LOADED "); }, 10000))
                << "demo " << demo + 1 << " did not load in round " << r + 1;
            ASSERT_TRUE(startTransport());
            for (int m = 0; m < midiPerDemo; ++m) {
                playMidi(keyboard);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            releaseMidi(keyboard);
            const std::size_t from = round.size() * static_cast<std::size_t>(demo) / demoCount;
            const std::size_t to = round.size() * static_cast<std::size_t>(demo + 1) / demoCount;
            for (std::size_t v = from; v < to; ++v, ++visited) opened += round[v].open() ? 1 : 0;
            ASSERT_TRUE(running()) << "the program ended in round " << r + 1 << "; standard error:\n"
                                   << tail(stderrText());
            readStats();
        }
        // The same place at the end of every round: the transport stopped by panic on OSC 1, the
        // last tails rung out and anything the loads left for the main loop to free freed.
        ASSERT_TRUE(goTo("OSC 1"));
        press({"space"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ends.push_back(residentKib());
        std::printf("SOAK round %d: %.0f s, %d demos, %d of %zu visits opened, resident %ld KiB (anonymous %ld)\n",
                    r + 1, seconds(), demos, opened, visited, ends.back(), residentKib("RssAnon"));
        std::fflush(stdout);
        // A program that answers shows most of the places it is taken to.
        EXPECT_GE(opened, static_cast<int>(visited) * 3 / 4) << "round " << r + 1;
    }
    ASSERT_EQ(quitWithMenu(), 0) << tail(stderrText());
    const std::string err = stderrText();
    EXPECT_EQ(err.find("AUDIO stalled"), std::string::npos) << "the audio stalled:\n" << tail(err);

    // The first round meets everything for the first time (caches, pools, the allocator's arenas).
    // After it, what is resident at a round's end still swings by several per cent with where the
    // allocator happened to place what the round loaded; a leak lifts even the lowest of them, so
    // the lowest end of the later half is compared with the lowest end of the earlier one.
    if (!sanitized && ends.size() >= 4) {
        const auto half = ends.begin() + static_cast<long>(ends.size() / 2);
        const long earlyFloor = *std::min_element(ends.begin() + 1, half);
        const long lateFloor = *std::min_element(half, ends.end());
        const double growth = static_cast<double>(lateFloor - earlyFloor) / static_cast<double>(earlyFloor);
        std::printf("SOAK rounds=%zu lowest resident at a round's end: %ld KiB in rounds 2 to %zu, %ld KiB "
                    "after (%+.2f %%)\n",
                    ends.size(), earlyFloor, ends.size() / 2, lateFloor, 100.0 * growth);
        EXPECT_LT(growth, rssGrowthLimit) << "resident memory grew round by round";
    }
}

} // namespace
} // namespace e2e
