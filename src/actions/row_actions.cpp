#include "actions/row_actions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/text/gbk.h"
#include "playback/music_search.h"

namespace {

struct RowActionTexts {
  Text singer_label = GbkFromUtf8("歌手:");
  Text title_label = GbkFromUtf8("\r\n歌名:");
  Text address_label = GbkFromUtf8("\r\n地址:");
  Text note_label = GbkFromUtf8("\r\n备注:");
  Text copied = GbkFromUtf8("复制成功! 按下 Ctrl+V 直接取出!");
  Text not_downloadable = GbkFromUtf8("[提示]:该地址不是网络地址,无法下载.");
};

// The texts are converted to GBK once, at the first call, and kept for later calls.
const RowActionTexts& Texts() {
  static const RowActionTexts texts;
  return texts;
}

// The box appears only if the clipboard took the text; otherwise nothing is shown.
void CopyAndConfirm(RuntimeServices& host, const Text& value) {
  if (host.PutOnClipboard(value)) host.ShowMessageBox(Texts().copied, MessageBoxButtons::Ok, {});
}

// Only the first argument is lowered, so the second must be in lowercase already. Comparing the
// sizes first keeps std::equal from reading past the end of the second.
bool EqualsLowercase(std::string_view any_case, std::string_view lowercase) {
  return any_case.size() == lowercase.size() &&
         std::equal(any_case.begin(), any_case.end(), lowercase.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold for bytes
           // above 127.
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

}  // namespace

void ShowRowMenu(RuntimeServices& host) {
  if (host.SelectedRow() == -1) return;
  host.PopUpRowMenu();
}

void CopySelectedCell(RuntimeServices& host, SongColumn column) {
  CopyAndConfirm(host, ReadSelectedCell(host, column));
}

void CopyAllInfo(RuntimeServices& host) {
  const Text singer = ReadSelectedCell(host, SongColumn::Singer);
  const Text title = ReadSelectedCell(host, SongColumn::SongName);
  const Text address = ReadSelectedCell(host, SongColumn::Address);
  const Text note = ReadSelectedCell(host, SongColumn::Note);
  CopyAndConfirm(host, CopyAllRecord(singer, title, address, note));
}

void DownloadSelected(RuntimeServices& host) {
  const Text address = ReadSelectedCell(host, SongColumn::Address);
  if (!IsDownloadableAddress(address)) {
    host.SetMessage(Texts().not_downloadable);
    return;
  }
  host.OpenSongOnDesktop(address);
}

void SearchSelectedOnline(RuntimeServices& host) {
  const Text title = ReadSelectedCell(host, SongColumn::SongName);
  const Text singer = ReadSelectedCell(host, SongColumn::Singer);
  host.OpenPageOnDesktop(MusicSearchRequest(title, singer));
}

Text CopyAllRecord(std::string_view singer, std::string_view title, std::string_view address,
                   std::string_view note) {
  const RowActionTexts& t = Texts();
  return text::Concatenate(
      {t.singer_label, singer, t.title_label, title, t.address_label, address, t.note_label, note});
}

bool IsDownloadableAddress(std::string_view address) {
  const size_t end_of_scheme = address.find("://");
  if (end_of_scheme == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, end_of_scheme);
  constexpr std::array<std::string_view, 3> kAllowed{"http", "https", "ftp"};
  return std::any_of(kAllowed.begin(), kAllowed.end(), [scheme](std::string_view allowed) {
    return EqualsLowercase(scheme, allowed);
  });
}
