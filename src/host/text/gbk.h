#pragma once
// The program works in GBK bytes; the desktop speaks Unicode. These convert at that boundary.

#include <string>
#include <string_view>

#include "host/text/text.h"

// UTF-8 (the source files, the clipboard) to GBK.
Text GbkFromUtf8(std::string_view utf8);
// GBK to UTF-8; bytes that are not GBK become U+FFFD.
std::string Utf8FromGbk(std::string_view gbk);
