// Play type 0 waits here for its sound to end.
#include "sound_play_wait.h"

#include <SDL.h>

void WaitForSoundEnd(int sound) {
  while (IsSoundPlaying(sound)) SDL_Delay(1);
}
