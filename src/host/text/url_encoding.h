#pragma once

#include <string>
#include <string_view>

// The address as built, with each byte that cannot stand raw in a request line (controls, blank,
// non-ASCII, and the characters URL syntax forbids: " # < > \ ^ ` { | } DEL) written as %XX.
// Everything else, '&', '=', '%' and '?' included, goes as it is.
std::string EncodeAddress(std::string_view address);
