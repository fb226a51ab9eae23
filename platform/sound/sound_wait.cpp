// Play type 0 waits here for its sound to end, with the window's messages handled meanwhile.
#include <SDL.h>

#include "kit.h"
#include "sound_internal.h"

void WaitForSoundEnd(int sound) {
  while (IsSoundPlaying(sound)) {
    // A closed window answers -1 to every pump from then on; the sound plays out by itself.
    if (PumpWindowMessages() == -1) return;
    SDL_Delay(1);
  }
}
