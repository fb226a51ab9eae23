// The kit's sound operations: the device, the table of sounds with one voice each, the cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "byte_window.h"
#include "fatal.h"
#include "kit.h"
#include "log.h"
#include "sjis.h"
#include "sound_decode.h"
#include "sound_device.h"
#include "sound_internal.h"
#include "sound_mixer.h"

namespace {

constexpr int MaxLiveSounds = 4096;
constexpr int DeviceRate = 44100;   // frames a second, unless the device insists on its own
constexpr int DeviceFrames = 1024;  // frames per callback
constexpr off_t MaxFileBytes = off_t{256} << 20;

// A sound file decoded and converted to the device's format; loads of one unchanged file share it.
struct SoundSamples {
  std::vector<std::int16_t> samples;
  std::size_t frames = 0;
};

struct Sound {
  std::shared_ptr<const SoundSamples> samples;
  int slot = 0;  // index of its voice
};

// Path, device, inode, size and modification time: a file rewritten in place loads afresh.
using CacheKey = std::tuple<std::string, dev_t, ino_t, off_t, long long, long>;

// A decode that failed is remembered like one that worked, so that the hundred loads of one
// hostile file in a set-up read and decode it once; each of them still logs its failure.
// Running out of memory, ours or a decoder's, arrives as std::bad_alloc and is not remembered:
// it says more about the moment than about the file.
struct CacheEntry {
  std::weak_ptr<const SoundSamples> samples;
  std::string failure;  // why the file did not decode; empty when it did
};

struct SoundState {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec spec{};
  bool audioStarted = false;
  // Touched by the audio callback: changed only under the device lock.
  std::vector<Voice> voices;
  std::size_t slotsInUse = 0;  // the callback mixes voices [0, slotsInUse)
  // The main thread's own.
  std::vector<int> freeSlots;
  std::unordered_map<int, Sound> sounds;
  std::map<CacheKey, CacheEntry> cache;
};

// Never destroyed: the fatal exit runs static destructors while the audio thread still mixes.
SoundState& state = *new SoundState;
int nextHandle = 0;  // handles are never reused, not even across a restart of the kit

struct AudioLock {
  AudioLock() { SDL_LockAudioDevice(state.device); }
  ~AudioLock() { SDL_UnlockAudioDevice(state.device); }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;
};

void MixCallback(void*, Uint8* stream, int length) {
  std::size_t channels = state.spec.channels;
  std::size_t frames = static_cast<std::size_t>(length) / (channels * sizeof(std::int16_t));
  MixVoices(state.voices.data(), state.slotsInUse, reinterpret_cast<std::int16_t*>(stream),
            state.spec.channels, frames);
}

Sound* FindSound(int handle) {
  auto found = state.sounds.find(handle);
  return found == state.sounds.end() ? nullptr : &found->second;
}

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) close(fd);
  }
};

void LogLoadFailure(const char* path, const std::string& why) {
  WriteKitLogSjisPath("右記のサウンドファイルのロードに失敗しました：%s（" + why + "）", path);
}

// Drops what no load can find again: samples no sound holds, and failures of a path whose file
// has since changed (at most one failure a path stays).
void PruneCache(const CacheKey& current) {
  for (auto at = state.cache.begin(); at != state.cache.end();) {
    const CacheEntry& entry = at->second;
    bool stale = entry.failure.empty()
                     ? entry.samples.expired()
                     : std::get<0>(at->first) == std::get<0>(current) && at->first != current;
    at = stale ? state.cache.erase(at) : std::next(at);
  }
}

// Reads, decodes and converts the file, or finds it already loaded; null after logging why not.
std::shared_ptr<const SoundSamples> LoadSamples(const char* path) {
  std::string utf8Path = SjisToUtf8(path);
  struct stat info;
  // A FIFO, a device, a socket or a folder is never opened: opening some has effects of its own.
  if (stat(utf8Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    LogLoadFailure(path, "通常のファイルではありません");
    return nullptr;
  }
  // Non-blocking all the same, so that a FIFO put under the name after the check cannot hold
  // the game at the open; the check below then refuses it before any read.
  FileCloser file{open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) {
      WriteKitLogSjisPath("サウンドファイル %s がありません", path);
    } else {
      LogLoadFailure(path, "ファイルを開けません");
    }
    return nullptr;
  }
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    LogLoadFailure(path, "通常のファイルではありません");
    return nullptr;
  }
  if (info.st_size > MaxFileBytes) {
    LogLoadFailure(path, "ファイルが大きすぎます");
    return nullptr;
  }
  CacheKey key{utf8Path,     info.st_dev,         info.st_ino,
               info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  auto cached = state.cache.find(key);
  if (cached != state.cache.end()) {
    if (!cached->second.failure.empty()) {
      LogLoadFailure(path, cached->second.failure);
      return nullptr;
    }
    if (auto shared = cached->second.samples.lock()) return shared;
  }
  std::string why;
  auto remember = [&](const std::string& failure) {
    LogLoadFailure(path, failure);
    PruneCache(key);
    state.cache[key] = CacheEntry{{}, failure};
    return nullptr;
  };
  // A file is read only as far as its structure reaches, and not at all when that already
  // shows it is no sound: a header followed by a huge nothing costs a few small reads.
  ByteWindow window(file.fd, static_cast<std::uint64_t>(info.st_size));
  auto read = [&window](std::size_t offset, std::uint8_t* into, std::size_t count) {
    for (std::size_t done = 0; done < count;) {
      std::size_t span = std::min(count - done, ByteWindow::MaxSpan);
      const std::uint8_t* bytes = window.At(offset + done, span);
      if (bytes == nullptr) return false;
      std::copy_n(bytes, span, into + done);
      done += span;
    }
    return true;
  };
  std::size_t reach = SoundFileReach(read, static_cast<std::size_t>(info.st_size), &why);
  if (reach == 0) return remember(why);
  const std::uint8_t* bytes = window.Prefix(reach);
  if (bytes == nullptr) {
    LogLoadFailure(path, "ファイルを読めません");
    return nullptr;
  }
  DecodedPcm pcm;
  auto samples = std::make_shared<SoundSamples>();
  if (!DecodeSound(bytes, reach, &pcm, &why) ||
      !ConvertPcm(pcm, state.spec.freq, state.spec.channels, &samples->samples, &why)) {
    return remember(why);
  }
  samples->frames = samples->samples.size() / state.spec.channels;
  PruneCache(key);
  state.cache[key] = CacheEntry{samples, {}};
  return samples;
}

int MakeSound(std::shared_ptr<const SoundSamples> samples) {
  if (state.freeSlots.empty()) ExitKitFatally("サウンドの数が許容量を越えました終了します");
  if (nextHandle == INT_MAX) return -1;
  int slot = state.freeSlots.back();
  state.freeSlots.pop_back();
  {
    AudioLock lock;
    Voice& voice = state.voices[static_cast<std::size_t>(slot)];
    voice = Voice();
    voice.samples = samples->samples.data();
    voice.frames = samples->frames;
    state.slotsInUse = std::max(state.slotsInUse, static_cast<std::size_t>(slot) + 1);
  }
  int handle = nextHandle++;
  state.sounds[handle] = Sound{std::move(samples), slot};
  return handle;
}

}  // namespace

void StartUpSound() {
  ShutDownSound();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    WriteKitLog(std::string("サウンドの初期化に失敗しました：") + SDL_GetError());
    return;
  }
  state.audioStarted = true;
  state.voices.assign(MaxLiveSounds, Voice());
  state.slotsInUse = 0;
  state.freeSlots.clear();
  for (int slot = MaxLiveSounds - 1; slot >= 0; --slot) state.freeSlots.push_back(slot);
  SDL_AudioSpec want{};
  want.freq = DeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = DeviceFrames;
  want.callback = MixCallback;
  state.device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &state.spec,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (state.device == 0) {
    WriteKitLog(std::string("サウンドデバイスを開けません：") + SDL_GetError());
    return;
  }
  WriteKitLog("サウンドデバイスを開きました（" + std::to_string(state.spec.freq) + " Hz、" +
              std::to_string(state.spec.channels) + " チャンネル）");
  SDL_PauseAudioDevice(state.device, 0);
}

void ShutDownSound() {
  if (state.device != 0) SDL_CloseAudioDevice(state.device);
  state.device = 0;
  state.spec = SDL_AudioSpec{};
  state.sounds.clear();
  state.cache.clear();
  state.voices.clear();
  state.freeSlots.clear();
  state.slotsInUse = 0;
  if (state.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  state.audioStarted = false;
}

int ReadSoundFile(const char* path) {
  if (path == nullptr) path = "";
  if (state.device == 0) {
    WriteKitLogSjisPath("サウンドデバイスがないためサウンドファイル %s を読み込めません", path);
    return -1;
  }
  std::shared_ptr<const SoundSamples> samples;
  try {
    samples = LoadSamples(path);
  } catch (const std::bad_alloc&) {
    LogLoadFailure(path, "メモリが足りません");
    return -1;
  }
  return samples ? MakeSound(std::move(samples)) : -1;
}

int AdjustSoundVolume(int volume, int sound) {
  Sound* found = FindSound(sound);
  if (found == nullptr) return -1;
  AudioLock lock;
  state.voices[static_cast<std::size_t>(found->slot)].gain = VolumeToGain(volume);
  return 0;
}

int StartSound(int sound, int playType, int fromStart) {
  Sound* found = FindSound(sound);
  if (found == nullptr) return -1;
  StartOutcome outcome;
  {
    AudioLock lock;
    outcome = StartVoice(&state.voices[static_cast<std::size_t>(found->slot)], playType, fromStart);
  }
  if (outcome == StartOutcome::Refused) return -1;
  // A sound left playing by flag 0 is not waited for, even by play type 0: it may loop.
  if (outcome == StartOutcome::Started && playType == PlayNormal) WaitForSoundEnd(sound);
  return 0;
}

int HaltSound(int sound) {
  Sound* found = FindSound(sound);
  if (found == nullptr) return -1;
  AudioLock lock;
  HaltVoice(&state.voices[static_cast<std::size_t>(found->slot)]);
  return 0;
}

int ReleaseSound(int sound) {
  Sound* found = FindSound(sound);
  if (found == nullptr) return -1;
  {
    AudioLock lock;
    state.voices[static_cast<std::size_t>(found->slot)] = Voice();
  }
  state.freeSlots.push_back(found->slot);
  state.sounds.erase(sound);
  return 0;
}

int CountLiveSounds() { return static_cast<int>(state.sounds.size()); }

bool IsSoundPlaying(int sound) {
  Sound* found = FindSound(sound);
  if (found == nullptr || SDL_GetAudioDeviceStatus(state.device) != SDL_AUDIO_PLAYING) {
    return false;
  }
  AudioLock lock;
  return state.voices[static_cast<std::size_t>(found->slot)].playing;
}

const std::int16_t* SoundSamplesOf(int sound) {
  Sound* found = FindSound(sound);
  return found == nullptr ? nullptr : found->samples->samples.data();
}
