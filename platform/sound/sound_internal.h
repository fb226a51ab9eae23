// What the sound side's own files and its tests see of the table of sounds.
#pragma once

#include <cstdint>

// True while the sound's voice plays; false for a dead handle or once the device has stopped.
bool IsSoundPlaying(int sound);
// Sounds alive now, the music among them.
int CountLiveSounds();
// The sound's converted samples, shared by every load of the same unchanged file; null for a
// dead handle.
const std::int16_t* SoundSamplesOf(int sound);

// Returns when the sound has ended, handling window messages meanwhile, or at once when the
// window has been closed. The only part of the sound side that needs the window side.
void WaitForSoundEnd(int sound);
