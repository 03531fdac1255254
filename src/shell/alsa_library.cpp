/*
 * Loads libasound with dlopen and fills AlsaLibrary's function pointers by symbol name, leaving
 * missing ones null. The two checks then decide whether the Bluetooth route can run at all and
 * whether it can use its private PCM definition.
 */
#include "shell/alsa_library.h"

#include <dlfcn.h>

namespace {

// dlsym gives null for a missing symbol, and the cast stores that in the pointer of the matching
// type.
template <typename Function> void find(void* handle, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

bool loadAlsa(AlsaLibrary& alsa, const char* soname, std::string& error) {
    // Cleared first, so a failed load leaves no handle and every pointer null.
    alsa = {};
    // RTLD_NOW resolves the library's symbols at load time, so an unusable library fails here
    // rather than in a later call.
    alsa.handle = dlopen(soname, RTLD_NOW);
    if (!alsa.handle) {
        const char* text = dlerror();
        error = text ? text : "cannot load library";
        return false;
    }
    void* h = alsa.handle;
    find(h, alsa.pcmOpen, "snd_pcm_open");
    find(h, alsa.pcmClose, "snd_pcm_close");
    find(h, alsa.pcmSetParams, "snd_pcm_set_params");
    find(h, alsa.pcmAvailUpdate, "snd_pcm_avail_update");
    find(h, alsa.pcmMmapBegin, "snd_pcm_mmap_begin");
    find(h, alsa.pcmMmapCommit, "snd_pcm_mmap_commit");
    find(h, alsa.pcmPrepare, "snd_pcm_prepare");
    find(h, alsa.pcmStart, "snd_pcm_start");
    find(h, alsa.pcmState, "snd_pcm_state");
    find(h, alsa.errorText, "snd_strerror");
    find(h, alsa.configLoadString, "snd_config_load_string");
    find(h, alsa.configDelete, "snd_config_delete");
    find(h, alsa.pcmOpenLconf, "snd_pcm_open_lconf");
    return true;
}

bool hasRequiredAlsa(const AlsaLibrary& alsa) {
    return alsa.pcmOpen && alsa.pcmClose && alsa.pcmSetParams && alsa.pcmAvailUpdate && alsa.pcmMmapBegin &&
           alsa.pcmMmapCommit && alsa.pcmPrepare && alsa.pcmStart && alsa.pcmState && alsa.errorText;
}

bool hasPrivatePcmAlsa(const AlsaLibrary& alsa) {
    return alsa.configLoadString && alsa.configDelete && alsa.pcmOpenLconf;
}

void unloadAlsa(AlsaLibrary& alsa) {
    if (alsa.handle) dlclose(alsa.handle);
    // Cleared after closing, so no pointer into the unloaded library can be called.
    alsa = {};
}
