// Picture files to pictures: opening, the readers by content, the "_a" companion, and a cache
// so that a file loaded a hundred times in one game's set-up is decoded once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // Not blocking, so that a FIFO under the name cannot hold the game at the open; anything
    // but a regular file (FIFO, device, folder, socket) counts as no file at all.
    fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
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
  // Whether the file's first and last bytes could begin and end a picture of some reader's.
  bool MayHoldPicture() {
    std::uint8_t head[PictureHeadBytes] = {};
    std::uint8_t tail[PictureTailBytes] = {};
    auto size = static_cast<std::size_t>(stamp.size);
    std::size_t headSize = std::min(size, sizeof head);
    std::size_t tailSize = std::min(size, sizeof tail);
    return ReadAt(head, headSize, 0) && ReadAt(tail, tailSize, size - tailSize) &&
           MayBePicture(head, headSize, tail, tailSize);
  }
  bool ReadAt(std::uint8_t* into, std::size_t count, std::size_t offset) {
    std::size_t got = 0;
    while (got < count) {
      ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The file's bytes up to the size it had when opened (less if it has shrunk since); false on
  // a read error or over the cap. Memory is reserved as the bytes arrive, doubling, so a file
  // whose size says more than it holds costs no more than what it holds.
  bool ReadAll(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (stamp.size > MaxPictureFileBytes) return false;
    const auto size = static_cast<std::size_t>(stamp.size);
    const std::size_t firstReserve = std::size_t{1} << 20;
    std::uint8_t buffer[65536];
    while (bytes.size() < size) {
      ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      if (bytes.capacity() - bytes.size() < static_cast<std::size_t>(n)) {
        bytes.reserve(std::min(size, std::max(firstReserve, 2 * bytes.capacity())));
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return true;
  }
};

// A failure is remembered as well as a success, so that a bad file loaded a hundred times is
// decoded once; it stays while the stamps match, one entry a path. Running out of memory is not
// remembered, as it says more about the moment than about the file.
struct CacheEntry {
  FileStamp picture;
  FileStamp companion;
  std::weak_ptr<const Picture> decoded;
  PictureLoad failure = PictureLoad::Ok;
};

std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}

void ForgetExpired() {
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) {
    bool gone = it->second.failure == PictureLoad::Ok && it->second.decoded.expired();
    it = gone ? cache.erase(it) : std::next(it);
  }
}

bool ReadPicture(OpenFile& file, Picture& picture) {
  std::vector<std::uint8_t> bytes;
  // A look at both ends first: a file that is no picture is not read whole to find that out.
  return file.MayHoldPicture() && file.ReadAll(bytes) &&
         DecodePicture(bytes.data(), bytes.size(), picture);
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

  auto cached = Cache().find(utf8);
  if (cached != Cache().end() && cached->second.picture == file.stamp &&
      cached->second.companion == companionFile.stamp) {
    if (cached->second.failure != PictureLoad::Ok) return cached->second.failure;
    picture = cached->second.decoded.lock();
    if (picture) return PictureLoad::Ok;
  }
  CacheEntry entry{file.stamp, companionFile.stamp, {}, PictureLoad::Ok};

  auto decoded = std::make_shared<Picture>();
  if (!ReadPicture(file, *decoded)) {
    entry.failure = PictureLoad::NoReader;
    return Remember(utf8, entry);
  }
  Picture companion;
  if (companionFile.stamp.open && ReadPicture(companionFile, companion)) {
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
