// Start-up, the main loop and shutdown of ZANTO Cairn Pro.
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/platform.h"
#include "shell/settings.h"
#include "ui/splash.h"

#include <cstdlib>

int main(int, char**) {
    if (int failed = openPlatform()) {
        closePlatform();
        return failed;
    }
    if (!std::getenv("ZANTO_SKIP_SPLASH")) showSplash();
    page = trackPage;
    readSettings();
    if (running) runMainLoop();
    closePlatform();
    return 0;
}
