// Picture files to pictures: opening, the readers by content, the "_a" companion, and a cache
// so that a file loaded a hundred times in one game's set-up is decoded once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "picture.h"
#include "picture_reader.h"
#include "sjis.h"

namespace {

// What tells one version of a file from another; a missing file has open false.
struct FileStamp {
  bool open = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp& o) const {
    return open == o.open && device == o.device && inode == o.inode && size == o.size &&
           mtimeNs == o.mtimeNs;
  }
};

struct OpenFile {
  int fd = -1;
  FileStamp stamp;
  explicit OpenFile(const std::string& utf8Path) {
    // Anything but a regular file (FIFO, device, folder, socket) counts as no file at all, and
    // is looked at before it is opened: opening a FIFO releases a writer blocked on it, and
    // opening some devices does something. Not blocking either, so that a FIFO put in place
    // between the look and the open cannot hold the game there.
    struct stat st;
    if (::stat(utf8Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      Close();
      return;
    }
    stamp.open = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A failure is remembered as well as a success, so that a bad file loaded a hundred times is
// decoded once; it stays while the stamps match, one entry a path. So is a companion that no
// reader takes: every set-up loads the pictures anew once the last game's graphics are gone,
// and it would otherwise be read again each time. Running out of memory is not remembered, as
// it says more about the moment than about the file.
struct CacheEntry {
  FileStamp picture;
  FileStamp companion;
  std::weak_ptr<const Picture> decoded;
  PictureLoad failure = PictureLoad::Ok;
  bool companionRefused = false;
};

std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}

void ForgetExpired() {
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) {
    const CacheEntry& entry = it->second;
    bool gone =
        entry.failure == PictureLoad::Ok && !entry.companionRefused && entry.decoded.expired();
    it = gone ? cache.erase(it) : std::next(it);
  }
}

// Each reader reads only as far as its format's structure reaches, so a file is never read
// whole to find out that it is no picture.
bool ReadPicture(OpenFile& file, Picture& picture) {
  if (file.stamp.size > MaxPictureFileBytes) return false;
  ByteWindow bytes(file.fd, static_cast<std::uint64_t>(file.stamp.size));
  return ReadPictureFrom(bytes, picture);
}

PictureLoad Remember(const std::string& utf8, const CacheEntry& entry) {
  ForgetExpired();
  Cache()[utf8] = entry;
  return entry.failure;
}

PictureLoad Load(const char* sjisPath, std::shared_ptr<const Picture>& picture) {
  std::string sjis = sjisPath != nullptr ? sjisPath : "";
  std::string utf8 = SjisToUtf8(sjis);
  OpenFile file(utf8);
  if (!file.stamp.open) return PictureLoad::CannotOpen;
  OpenFile companionFile(SjisToUtf8(CompanionPath(sjis)));

  CacheEntry entry{file.stamp, companionFile.stamp, {}, PictureLoad::Ok, false};
  auto cached = Cache().find(utf8);
  if (cached != Cache().end() && cached->second.picture == file.stamp &&
      cached->second.companion == companionFile.stamp) {
    if (cached->second.failure != PictureLoad::Ok) return cached->second.failure;
    picture = cached->second.decoded.lock();
    if (picture) return PictureLoad::Ok;
    entry.companionRefused = cached->second.companionRefused;
  }

  auto decoded = std::make_shared<Picture>();
  if (!ReadPicture(file, *decoded)) {
    entry.failure = PictureLoad::NoReader;
    return Remember(utf8, entry);
  }
  Picture companion;
  bool companionRead = false;
  if (companionFile.stamp.open && !entry.companionRefused) {
    companionRead = ReadPicture(companionFile, companion);
    entry.companionRefused = !companionRead;
  }
  if (companionRead) {
    if (companion.width != decoded->width || companion.height != decoded->height) {
      entry.failure = PictureLoad::CompanionSize;
      return Remember(utf8, entry);
    }
    if (!decoded->hasAlpha) {
      for (std::size_t i = 0; i < decoded->pixels.size(); ++i) {
        std::uint32_t red = (companion.pixels[i] >> 16) & 0xFF;
        decoded->pixels[i] = (decoded->pixels[i] & 0x00FFFFFFu) | red << 24;
      }
      decoded->hasAlpha = true;
    }
  }
  entry.decoded = decoded;
  picture = decoded;
  return Remember(utf8, entry);
}

}  // namespace

std::string CompanionPath(const std::string& sjisPath) {
  std::string companion = sjisPath;
  // A full stop byte is never the second byte of a Shift-JIS character, so a byte search is safe.
  auto stop = companion.rfind('.');
  companion.insert(stop == std::string::npos ? companion.size() : stop, "_a");
  return companion;
}

PictureLoad LoadPictureFile(const char* sjisPath, std::shared_ptr<const Picture>& picture) {
  picture.reset();
  // No allocation failure may leave the kit as an exception, however big the file says it is.
  try {
    return Load(sjisPath, picture);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  picture.reset();
  return PictureLoad::NoReader;
}
