#include "host/text/song_address_uri.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

#include "host/text/url_encoding.h"

namespace {

struct Character {
  std::string utf8;
  size_t length;  // in the bytes it was read from
};

// The character beyond ASCII that `gbk` begins with: two bytes or one, as the codec reads them;
// none when no whole character begins there.
std::optional<Character> FirstGbkCharacter(std::string_view gbk) {
  for (size_t length = std::min<size_t>(2, gbk.size()); length > 0; --length) {
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    const QString decoded =
        decoder.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(length)));
    if (!decoder.hasError() && decoded.toUcs4().size() == 1) {
      return Character{decoded.toStdString(), length};
    }
  }
  return std::nullopt;
}

// `gbk` in UTF-8, but for the bytes that make no GBK character, which stay as they are.
std::string Utf8KeepingStrayBytes(std::string_view gbk) {
  // One pass for the whole address; character by character only where some bytes are no GBK.
  QStringDecoder whole("GBK", QStringDecoder::Flag::Stateless);
  const QString decoded =
      whole.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
  if (!whole.hasError()) return decoded.toStdString();
  std::string utf8;
  size_t at = 0;
  while (at < gbk.size()) {
    const std::optional<Character> character = static_cast<unsigned char>(gbk[at]) < 0x80
                                                   ? std::nullopt
                                                   : FirstGbkCharacter(gbk.substr(at));
    if (character) {
      utf8 += character->utf8;
      at += character->length;
    } else {
      utf8 += gbk[at++];
    }
  }
  return utf8;
}

// The GBK of one character given in UTF-8; none when GBK has no such character.
std::optional<std::string> GbkOfCharacter(std::string_view utf8) {
  QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
  const QByteArray gbk =
      encoder.encode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  if (encoder.hasError()) return std::nullopt;
  return gbk.toStdString();
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// The bytes of the %XX escapes that follow one another from `at` on.
std::string EscapedBytes(std::string_view uri, size_t at) {
  std::string bytes;
  for (; at + 3 <= uri.size() && uri[at] == '%'; at += 3) {
    const int high = HexValue(uri[at + 1]);
    const int low = HexValue(uri[at + 2]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// The length of the UTF-8 character beyond ASCII that `bytes` begin with (RFC 3629: no overlong
// form, no surrogate, nothing past U+10FFFF); 0 when they begin with none.
size_t Utf8CharacterLength(std::string_view bytes) {
  const auto byte = [bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < second_low || byte(1) > second_high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string SongAddressUri(std::string_view gbk_address) {
  return EncodeAddress(Utf8KeepingStrayBytes(gbk_address));
}

std::optional<std::string> GbkFormOfUri(std::string_view uri) {
  std::string gbk_form;
  gbk_form.reserve(uri.size());
  bool any_character = false;
  size_t at = 0;
  while (at < uri.size()) {
    const std::string run = EscapedBytes(uri, at);
    if (run.empty()) {
      gbk_form += uri[at++];
      continue;
    }
    const std::string_view bytes = run;
    for (size_t i = 0; i < bytes.size();) {
      const size_t length = Utf8CharacterLength(bytes.substr(i));
      if (length == 0) {  // ASCII, or a byte of no UTF-8 character: its escape as written
        gbk_form += uri.substr(at + 3 * i, 3);
        ++i;
        continue;
      }
      const std::optional<std::string> gbk = GbkOfCharacter(bytes.substr(i, length));
      if (!gbk) return std::nullopt;
      // As EncodeAddress writes GBK bytes: a second byte in ASCII may stand raw.
      gbk_form += EncodeAddress(*gbk);
      any_character = true;
      i += length;
    }
    at += 3 * run.size();
  }
  if (!any_character) return std::nullopt;
  return gbk_form;
}
