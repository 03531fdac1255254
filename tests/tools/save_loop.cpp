// Saves the rounds of save_rounds.h into a folder, for a test that cuts the saves off:
//   zanto_save_loop FOLDER            variant 1, then 0, then 1, ... until killed
//   zanto_save_loop FOLDER --die-at N  variant 1 once, ending the process at once (as a pulled
//                                      battery would) just before the file layer's N-th step
#include "save_rounds.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

long dieAt = -1;
long steps = 0;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || ::chdir(argv[1]) != 0) return 2;
    if (argc == 4 && std::string(argv[2]) == "--die-at") {
        dieAt = std::atol(argv[3]);
        vora::setFileFault([](vora::FileStep, const std::string&) {
            if (steps++ == dieAt) ::_exit(9);
            return false;
        });
        for (const save_rounds::Group& group : save_rounds::groups(1)) vora::writeFilesReplacing(group);
        return 0;
    }
    for (int round = 1;; ++round)
        for (const save_rounds::Group& group : save_rounds::groups(round % 2)) vora::writeFilesReplacing(group);
}
