// CP932 through iconv; glibc's "SHIFT_JIS" maps backslash and tilde to yen and overline.
#include "sjis.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Convert(const char* from, const char* to, const std::string& in,
                    const char* replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[256];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An undecodable or truncated sequence: skip one byte and go on.
      out.append(replacement);
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) {
  return Convert("CP932", "UTF-8", sjis, "\xEF\xBF\xBD");
}

std::string SjisToUtf8(const char* sjis) { return SjisToUtf8(std::string(sjis ? sjis : "")); }

std::string Utf8ToSjis(const std::string& utf8) { return Convert("UTF-8", "CP932", utf8, ""); }
