// zanto-render: renders a saved or demo project folder to a WAV file without a window or an audio
// device, with exactly the code of the program's own WAV export, so the file equals the one the
// program writes for the same project byte for byte.
//
//   zanto-render PROJECT_FOLDER OUT.wav [--pattern]
//
// Run it in the program's working folder: the project's sounds and drums name their WAV files
// below Samples/ and DrumSamples/ there. Without --pattern the whole song is rendered; with it the
// pattern, as the ROLL page's export does. Progress goes to standard error.
#include "files/project.h"
#include "files/wav_export.h"
#include "sequencer/song_live.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "shell/tracks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fputs("usage: zanto-render PROJECT_FOLDER OUT.wav [--pattern]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    const bool pattern = argc == 4 && std::strcmp(argv[3], "--pattern") == 0;
    if (argc == 4 && !pattern) return usage();
    const std::string folder = argv[1];
    const std::string out = argv[2];

    if (!makeDemoBank()) {
        std::fputs("zanto-render: out of memory for the sample pool\n", stderr);
        return 1;
    }
    prepareMainTrack();
    prepareExtraTracks();
    if (!loadProjectFolder(folder, folder)) {
        std::fprintf(stderr,
                     "zanto-render: %s is not a project folder that loads (a missing or damaged file)\n",
                     folder.c_str());
        return 1;
    }
    if (status.rfind("PRESET LOADED - WAV MISSING", 0) == 0)
        std::fprintf(stderr, "zanto-render: warning: %s\n", status.c_str());

    const ExportSource source = liveExportSource();
    if (!exportHasMaterial(source, !pattern)) {
        std::fputs("zanto-render: nothing to render: no notes, no drums, no generator\n", stderr);
        return 1;
    }
    int lastPercent = -1;
    const ExportResult result = renderExport(
        out, !pattern,
        [&lastPercent](std::int64_t done, std::int64_t total) {
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            if (percent / 10 != lastPercent / 10) std::fprintf(stderr, "zanto-render: %d%%\n", percent);
            lastPercent = percent;
            return true;
        },
        source);
    if (result != ExportResult::Saved) {
        std::fprintf(stderr, "zanto-render: %s\n", exportStatusText(result, out).c_str());
        return 1;
    }
    std::fprintf(stderr, "zanto-render: wrote %s\n", out.c_str());
    return 0;
}
