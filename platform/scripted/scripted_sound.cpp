// The scripted kit's sounds: handles are counted, nothing is heard.
#include <algorithm>

#include "kit.h"
#include "scripted_session.h"

namespace {

bool SoundAlive(int sound) {
  const std::vector<bool>& alive = Session().soundAlive;
  // Negative, past-the-end and released handles all read as dead.
  return sound >= 0 && static_cast<std::size_t>(sound) < alive.size() &&
         alive[static_cast<std::size_t>(sound)];
}

}  // namespace

int ReadSoundFile(const char* path) {
  ScriptedSession& s = Session();
  TraceBegin("ReadSoundFile");
  TraceText(path);
  // As with graphics, the limit is tested before the missing-file check, so a full table is fatal
  // even for a file the script names missing.
  if (s.liveSounds >= MaxLiveSounds) EndRunFatally("サウンドの数が許容量を越えました終了します");
  if (IsMissingFile(path)) return TraceEnd(-1);
  // Handles are positions in soundAlive, so they count up from 0 and are never reused.
  int sound = static_cast<int>(s.soundAlive.size());
  s.soundAlive.push_back(true);
  s.peakSounds = std::max(s.peakSounds, ++s.liveSounds);
  return TraceEnd(sound);
}

int AdjustSoundVolume(int volume, int sound) {
  TraceBegin("AdjustSoundVolume");
  TraceInt(volume);
  TraceInt(sound);
  // Volume, play type and the restart flag are traced only; the answer is just whether the handle
  // is live.
  return TraceEnd(SoundAlive(sound) ? 0 : -1);
}

int StartSound(int sound, int playType, int fromStart) {
  TraceBegin("StartSound");
  TraceInt(sound);
  TraceInt(playType);
  TraceInt(fromStart);
  return TraceEnd(SoundAlive(sound) ? 0 : -1);
}

int HaltSound(int sound) {
  TraceBegin("HaltSound");
  TraceInt(sound);
  return TraceEnd(SoundAlive(sound) ? 0 : -1);
}

int ReleaseSound(int sound) {
  ScriptedSession& s = Session();
  TraceBegin("ReleaseSound");
  TraceInt(sound);
  // A second release of the same handle gives -1 without touching liveSounds.
  if (!SoundAlive(sound)) return TraceEnd(-1);
  s.soundAlive[static_cast<std::size_t>(sound)] = false;
  --s.liveSounds;
  return TraceEnd(0);
}
