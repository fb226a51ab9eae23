// What the rest of the SDL kit needs of the sound side: the device's life with the kit's.
#pragma once

// Opens the audio device if there is one; a missing device is no error (the game runs silent).
void StartUpSound();
// Stops every voice, releases every sound and closes the device.
void ShutDownSound();
