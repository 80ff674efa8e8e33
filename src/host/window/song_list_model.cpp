#include "host/window/song_list_model.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "host/text/gbk_qt.h"

namespace {
constexpr std::array<const char*, kSongColumnCount> kHeaders{"ID", "歌名", "歌手", "地址",
                                                             "心情备注"};

// The view lays out the whole text it is given, at a cost in time and memory that grows with
// its length: a 30 MB title froze the window for seconds. A few hundred characters fill the
// widest column and any tooltip, so no more is shown; the cell itself stays whole.
constexpr std::size_t kShownBytes = 1024;

QString Shown(std::string_view cell) {
  if (cell.size() <= kShownBytes) return QStringFromGbk(cell);
  // Cut between characters: a GBK lead byte takes the byte after it along.
  std::size_t end = 0;
  while (end < kShownBytes) {
    const auto byte = static_cast<unsigned char>(cell[end]);
    const std::size_t width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    if (end + width > kShownBytes) break;
    end += width;
  }
  return QStringFromGbk(cell.substr(0, end)) + QChar(0x2026);  // an ellipsis
}
}  // namespace

SongListModel::SongListModel(QObject* parent) : QAbstractTableModel(parent) {}

int SongListModel::AppendRow() {
  rows_.emplace_back();
  if (!in_batch_) AnnouncePendingRows();
  return RowCount() - 1;
}

Text SongListModel::Cell(int row, SongColumn column) const {
  return Exists(row) ? rows_[static_cast<size_t>(row)][column] : Text();
}

void SongListModel::SetCell(int row, SongColumn column, Text value) {
  if (!Exists(row)) return;
  rows_[static_cast<size_t>(row)][column] = std::move(value);
  if (row < announced_rows_) {
    const QModelIndex changed = index(row, static_cast<int>(column));
    emit dataChanged(changed, changed, {Qt::DisplayRole});
  }
}

void SongListModel::RemoveAllRows() {
  beginResetModel();
  rows_.clear();
  announced_rows_ = 0;
  endResetModel();
}

void SongListModel::EndBatch() {
  in_batch_ = false;
  AnnouncePendingRows();
}

void SongListModel::AnnouncePendingRows() {
  if (announced_rows_ == RowCount()) return;
  beginInsertRows({}, announced_rows_, RowCount() - 1);
  announced_rows_ = RowCount();
  endInsertRows();
}

int SongListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : announced_rows_;
}

int SongListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kSongColumnCount;
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= announced_rows_) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return Shown(rows_[static_cast<size_t>(index.row())].cells[index.column()]);
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kSongColumnCount) return {};
  return QString::fromUtf8(kHeaders[static_cast<size_t>(section)]);
}
