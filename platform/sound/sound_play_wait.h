// The wait of play type 0, kept apart: it is the sound side's only need of the window side.
#pragma once

// True while the sound's voice plays; false for a dead handle or once the device has stopped.
bool IsSoundPlaying(int sound);
// Returns when the sound has ended, handling window messages meanwhile.
void WaitForSoundEnd(int sound);
