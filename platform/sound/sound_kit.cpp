// The kit's sound operations; first cut: no device is opened, so the game runs silent.
#include "kit.h"
#include "log.h"
#include "sound_device.h"

void StartUpSound() {}
void ShutDownSound() {}

int ReadSoundFile(const char*) {
  WriteKitLog("サウンドデバイスがありません");
  return -1;
}
int AdjustSoundVolume(int, int) { return -1; }
int StartSound(int, int, int) { return -1; }
int HaltSound(int) { return -1; }
int ReleaseSound(int) { return -1; }
