#pragma once
// A song's address in the two forms a host may know it by. A browser turns an address with
// characters beyond ASCII into a URI as RFC 3987 says, those characters as their UTF-8 bytes,
// and hosts that keep their names in Unicode find it only so. Old Chinese hosts kept their names
// in GBK and find them only by those bytes, as EncodeAddress writes them: the form to try when
// the UTF-8 one is not found.

#include <optional>
#include <string>
#include <string_view>

// The GBK address as a browser asks for it: each character beyond ASCII as its UTF-8 bytes in
// %XX, ASCII as EncodeAddress writes it. Bytes that are no GBK go byte by byte, as EncodeAddress
// writes them, so nothing is lost; an address all in ASCII comes out as EncodeAddress's.
std::string SongAddressUri(std::string_view gbk_address);

// `uri` with each character written as %XX of its UTF-8 bytes written as %XX of its GBK bytes
// instead; every other byte, ASCII escapes such as %20 included, as it is. None when `uri` holds
// no such character, or one without a GBK form.
std::optional<std::string> GbkFormOfUri(std::string_view uri);
