// Saves the rounds of save_rounds.h into a folder, for a test that cuts the saves off:
//   zanto_save_loop FOLDER            variant 1, then 0, then 1, ... until killed
//   zanto_save_loop FOLDER --die-at N  variant 1 once, ending the process at once (as a pulled
//                                      battery would) just before the file layer's N-th step
// With --project after FOLDER the same for the project of the first user slot, saved from the
// three track engines as the program saves it.
#include "save_rounds.h"
#include "support/engine_fixture.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

long dieAt = -1;
long steps = 0;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || ::chdir(argv[1]) != 0) return 2;
    const bool project = argc > 2 && std::string(argv[2]) == "--project";
    if (project && !makeTrackEngines()) return 3;
    const std::function<void(int)> save = [&](int variant) {
        if (project) {
            save_rounds::stageProject(variant);
            saveProject(save_rounds::projectName(variant));
            return;
        }
        for (const save_rounds::Group& group : save_rounds::groups(variant)) vora::writeFilesReplacing(group);
    };
    const int next = project ? 3 : 2;
    if (argc == next + 2 && std::string(argv[next]) == "--die-at") {
        dieAt = std::atol(argv[next + 1]);
        vora::setFileFault([](vora::FileStep, const std::string&) {
            if (steps++ == dieAt) ::_exit(9);
            return false;
        });
        save(1);
        return 0;
    }
    for (int round = 1;; ++round) save(round % 2);
}
