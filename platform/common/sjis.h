// Shift-JIS (CP932) at the platform's edges: file names and texts become UTF-8 there.
#pragma once

#include <string>

// Bytes that CP932 cannot decode become U+FFFD, so a hostile name still yields a usable string.
std::string SjisToUtf8(const char* sjis);
std::string SjisToUtf8(const std::string& sjis);
// Characters without a CP932 form are dropped.
std::string Utf8ToSjis(const std::string& utf8);
