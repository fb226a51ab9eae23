// Ogg Vorbis through libvorbisfile, from memory.
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sound_decode.h"

namespace {

struct MemoryFile {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
  bool starved;  // vorbisfile asked to read into no memory at all
};

size_t ReadMemory(void* into, size_t size, size_t count, void* source) {
  auto* file = static_cast<MemoryFile*>(source);
  // vorbisfile hands on the buffer libogg could not allocate without looking; to the caller
  // that is running out of memory, which vorbisfile's own results cannot tell from a bad file.
  if (into == nullptr) {
    file->starved = true;
    return 0;
  }
  if (size == 0) return 0;
  std::size_t items = std::min(count, (file->size - file->at) / size);
  std::memcpy(into, file->data + file->at, items * size);
  file->at += items * size;
  return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(source);
  ogg_int64_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->at)
                     : whence == SEEK_END ? static_cast<ogg_int64_t>(file->size)
                                          : -1;
  if (base < 0 || offset < -base || offset > static_cast<ogg_int64_t>(file->size) - base) {
    return -1;
  }
  file->at = static_cast<std::size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->at); }

// vorbisfile plays a stream cut off mid-page up to the cut without a word; the last whole
// page must carry the end-of-stream mark for the file to count as complete.
bool EndsWithEndOfStream(const std::uint8_t* data, std::size_t size) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  bool lastWasEnd = false;
  constexpr std::size_t slice = 1 << 16;
  for (std::size_t at = 0; at < size;) {
    std::size_t n = std::min(slice, size - at);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
    if (buffer == nullptr) {
      ogg_sync_clear(&sync);
      throw std::bad_alloc();
    }
    std::memcpy(buffer, data + at, n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    at += n;
    ogg_page page;
    for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
      if (r > 0) lastWasEnd = ogg_page_eos(&page) != 0;
    }
  }
  ogg_sync_clear(&sync);
  return lastWasEnd;
}

struct VorbisFile {
  OggVorbis_File file;
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&file);
  }
};

}  // namespace

ReadOutcome ReadOggVorbis(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm,
                          std::string* why) {
  if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return ReadOutcome::Unclaimed;
  if (!EndsWithEndOfStream(data, size)) {
    *why = "Ogg ストリームが途中で切れています";
    return ReadOutcome::Failed;
  }
  MemoryFile memory{data, size, 0, false};
  ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  VorbisFile vorbis;
  if (ov_open_callbacks(&memory, &vorbis.file, nullptr, 0, callbacks) != 0) {
    if (memory.starved) throw std::bad_alloc();
    *why = "Ogg Vorbis として読めません";
    return ReadOutcome::Failed;
  }
  vorbis.open = true;
  vorbis_info* first = ov_info(&vorbis.file, 0);
  if (first == nullptr || first->channels < 1 || first->channels > MaxSoundChannels ||
      first->rate < 1 || first->rate > MaxSoundRate) {
    *why = "チャンネル数かサンプリングレートが扱えません";
    return ReadOutcome::Failed;
  }
  const int channels = first->channels;
  const long rate = first->rate;
  // One buffer plays at one rate and channel count; a chain that changes them is refused.
  for (long link = 1; link < ov_streams(&vorbis.file); ++link) {
    vorbis_info* info = ov_info(&vorbis.file, static_cast<int>(link));
    if (info == nullptr || info->channels != channels || info->rate != rate) {
      *why = "連結されたストリームの形式が途中で変わります";
      return ReadOutcome::Failed;
    }
  }
  std::size_t frameBytes = static_cast<std::size_t>(channels) * sizeof(std::int16_t);
  ogg_int64_t total = ov_pcm_total(&vorbis.file, -1);
  if (total > 0 && static_cast<unsigned long long>(total) > MaxSoundBytes / frameBytes) {
    *why = "データが大きすぎます";
    return ReadOutcome::Failed;
  }
  pcm->format = AUDIO_S16LSB;
  pcm->channels = channels;
  pcm->rate = static_cast<int>(rate);
  char buffer[8192];
  for (;;) {
    int link = 0;
    long got = ov_read(&vorbis.file, buffer, sizeof buffer, 0, 2, 1, &link);
    // A starved read looks like the end of the stream to vorbisfile: the sound would be cut.
    if (got <= 0 && memory.starved) throw std::bad_alloc();
    if (got == 0) break;
    if (got < 0) {
      *why = "Ogg Vorbis の復号に失敗しました";
      return ReadOutcome::Failed;
    }
    vorbis_info* info = ov_info(&vorbis.file, link);
    if (info == nullptr || info->channels != channels || info->rate != rate) {
      *why = "連結されたストリームの形式が途中で変わります";
      return ReadOutcome::Failed;
    }
    if (pcm->bytes.size() + static_cast<std::size_t>(got) > MaxSoundBytes) {
      *why = "データが大きすぎます";
      return ReadOutcome::Failed;
    }
    pcm->bytes.insert(pcm->bytes.end(), buffer, buffer + got);
  }
  pcm->bytes.resize(pcm->bytes.size() - pcm->bytes.size() % frameBytes);
  return ReadOutcome::Decoded;
}

// vorbisfile gives up when no page begins within its first 64 KiB chunk; a page is at most
// 65307 bytes. Lenient on purpose: a file that passes may still fail when decoded.
ReadOutcome OggReach(const ByteReader& read, std::size_t size, std::size_t* reach,
                     std::string* why) {
  std::uint8_t signature[4];
  if (size < 4 || !read(0, signature, 4) || std::memcmp(signature, "OggS", 4) != 0) {
    return ReadOutcome::Unclaimed;
  }
  constexpr std::size_t firstPageReach = (std::size_t{64} << 10) + 65307;
  std::vector<std::uint8_t> head(std::min(size, firstPageReach));
  if (!read(0, head.data(), head.size())) {
    *why = "Ogg Vorbis として読めません";
    return ReadOutcome::Failed;
  }
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  bool found = false;
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(head.size()));
  if (buffer != nullptr) {
    std::memcpy(buffer, head.data(), head.size());
    ogg_sync_wrote(&sync, static_cast<long>(head.size()));
    ogg_page page;
    for (int r; !found && (r = ogg_sync_pageout(&sync, &page)) != 0;) found = r > 0;
  }
  ogg_sync_clear(&sync);
  if (buffer == nullptr) throw std::bad_alloc();
  if (!found) {
    *why = "Ogg Vorbis として読めません";
    return ReadOutcome::Failed;
  }
  *reach = size;
  return ReadOutcome::Decoded;
}
