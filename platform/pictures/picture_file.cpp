// Picture files to pictures: opening, the readers by content, the "_a" companion.
#include <fstream>
#include <iterator>

#include "picture.h"
#include "sjis.h"

// First cut: files are opened and read; the readers come next, so nothing is accepted yet.
PictureLoad LoadPictureFile(const char* sjisPath, std::shared_ptr<const Picture>& picture) {
  picture.reset();
  std::ifstream in(SjisToUtf8(sjisPath), std::ios::binary);
  if (!in) return PictureLoad::CannotOpen;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  auto decoded = std::make_shared<Picture>();
  if (!DecodePicture(bytes.data(), bytes.size(), *decoded)) return PictureLoad::NoReader;
  picture = decoded;
  return PictureLoad::Ok;
}

bool DecodePicture(const std::uint8_t*, std::size_t, Picture&) { return false; }
