// Picture files to pictures: opening, the readers by content, the "_a" companion, and a cache
// so that a file loaded a hundred times in one game's set-up is decoded once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "picture.h"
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
    fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
  // The whole file as it is now; false on a read error.
  bool ReadAll(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(stamp.size));
    std::uint8_t buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) return true;
      if (n < 0) return false;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  }
};

struct CacheEntry {
  FileStamp picture;
  FileStamp companion;
  std::weak_ptr<const Picture> decoded;
};

std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}

void ForgetExpired() {
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) {
    it = it->second.decoded.expired() ? cache.erase(it) : std::next(it);
  }
}

bool ReadPicture(OpenFile& file, Picture& picture) {
  std::vector<std::uint8_t> bytes;
  return file.ReadAll(bytes) && DecodePicture(bytes.data(), bytes.size(), picture);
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
  std::string sjis = sjisPath != nullptr ? sjisPath : "";
  std::string utf8 = SjisToUtf8(sjis);
  OpenFile file(utf8);
  if (!file.stamp.open) return PictureLoad::CannotOpen;
  OpenFile companionFile(SjisToUtf8(CompanionPath(sjis)));

  auto cached = Cache().find(utf8);
  if (cached != Cache().end() && cached->second.picture == file.stamp &&
      cached->second.companion == companionFile.stamp) {
    picture = cached->second.decoded.lock();
    if (picture) return PictureLoad::Ok;
  }

  auto decoded = std::make_shared<Picture>();
  if (!ReadPicture(file, *decoded)) return PictureLoad::NoReader;
  Picture companion;
  if (companionFile.stamp.open && ReadPicture(companionFile, companion)) {
    if (companion.width != decoded->width || companion.height != decoded->height) {
      return PictureLoad::CompanionSize;
    }
    if (!decoded->hasAlpha) {
      for (std::size_t i = 0; i < decoded->pixels.size(); ++i) {
        std::uint32_t red = (companion.pixels[i] >> 16) & 0xFF;
        decoded->pixels[i] = (decoded->pixels[i] & 0x00FFFFFFu) | red << 24;
      }
      decoded->hasAlpha = true;
    }
  }

  ForgetExpired();
  Cache()[utf8] = CacheEntry{file.stamp, companionFile.stamp, decoded};
  picture = decoded;
  return PictureLoad::Ok;
}
