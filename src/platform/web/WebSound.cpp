// The soundtrack waits for the page's start gesture: browsers let a page
// make sound only after a click or a key, and the show's clock is the
// sound played. The program runs up to its first BASS_StreamPlay (the
// title picture on screen, the pictures loaded), tells the page it is
// ready (Module.velvReady) and waits, giving the browser the time, until
// the page has seen the gesture (Module.velvGesture). The keys and clicks
// of the gesture are the page's, not the show's: they are dropped.
#include <SDL.h>
#include <emscripten.h>

#include "platform/bass/bass.h"

BOOL WEB_BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags);

namespace {

bool g_gestureSeen = false;

bool GestureSeen() {
    return EM_ASM_INT({ return Module.velvGesture ? 1 : 0; }) != 0;
}

void AwaitGesture() {
    if (g_gestureSeen) return;
    if (!GestureSeen()) {
        EM_ASM({
            if (Module.velvReady) Module.velvReady();
        });
        while (!GestureSeen()) emscripten_sleep(20);
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    g_gestureSeen = true;
}

}  // namespace

BOOL WEB_BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags) {
    AwaitGesture();
    return BASS_StreamPlay(handle, flush, flags);
}
