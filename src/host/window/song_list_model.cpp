/*
 * Serves the song rows to the view as a table, from batches kept as they arrived and found by
 * binary search. Changes to rows and marks are announced to the view as they are made: insertions
 * and resets between their begin and end calls, cells and marks by dataChanged. The playing mark
 * and the queue are held as row numbers, which stay valid because rows are only added at the end
 * or removed all together. Display shortens and decodes a cell, while a drag carries records built
 * from the whole row.
 */
#include "host/window/song_list_model.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "host/text/gbk_qt.h"
#include "host/text/song_address_uri.h"
#include "host/window/queue_mark.h"

namespace {
constexpr std::array<const char*, kSongColumnCount> kHeaders{"ID", "歌名", "歌手", "地址",
                                                             "心情备注"};

// The view lays out the whole text it is given, at a cost in time and memory that grows with
// its length: a 30 MB title froze the window for seconds. A few hundred characters fill the
// widest column and any tooltip, so no more is shown; the cell itself stays whole.
constexpr std::size_t kShownBytes = 1024;

// The playing mark stands beside the title: in the narrow Id column it cut the Id off.
constexpr int kMarkColumn = static_cast<int>(SongColumn::SongName);

// What a queued row's place reads as, in its tooltip and to a screen reader.
QString QueuePlaceText(int place) {
  return QString::fromUtf8("下一首播放: 第 %1 首").arg(place);
}

QString Shown(std::string_view cell) {
  if (cell.size() <= kShownBytes) return QStringFromGbk(cell);
  // Cut between characters: a GBK lead byte takes the byte after it along.
  std::size_t end = 0;
  while (end < kShownBytes) {
    const auto byte = static_cast<unsigned char>(cell[end]);
    const std::size_t width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    // With `end` at 1023 and a two-byte character next, 1025 would pass the limit, so the text
    // stops at 1023.
    if (end + width > kShownBytes) break;
    end += width;
  }
  return QStringFromGbk(cell.substr(0, end)) + QChar(0x2026);  // an ellipsis
}
}  // namespace

SongListModel::SongListModel(QObject* parent) : QAbstractTableModel(parent) {}

void SongListModel::AppendRows(std::vector<SongRow> rows) {
  // An empty batch would announce a last row before its first, and would repeat an end in
  // batch_ends_.
  if (rows.empty()) return;
  // The last row is inclusive: 3 rows added to 5 are announced as rows 5 to 7.
  beginInsertRows({}, row_count_, row_count_ + static_cast<int>(rows.size()) - 1);
  row_count_ += static_cast<int>(rows.size());
  batches_.push_back(std::move(rows));
  batch_ends_.push_back(row_count_);
  endInsertRows();
}

const SongRow& SongListModel::Row(int row) const {
  // Finds the first batch that ends after `row`. With ends 5 and 8, row 4 is in the first batch
  // and row 5 is the second's first. A row outside the list would index past the batches, so
  // callers check Exists first.
  const auto batch = std::upper_bound(batch_ends_.begin(), batch_ends_.end(), row);
  const auto index = static_cast<std::size_t>(batch - batch_ends_.begin());
  const int first = index == 0 ? 0 : batch_ends_[index - 1];
  return batches_[index][static_cast<std::size_t>(row - first)];
}

SongRow& SongListModel::Row(int row) {
  // The cast takes off only the const that as_const put on, so both overloads share one search.
  return const_cast<SongRow&>(std::as_const(*this).Row(row));
}

Text SongListModel::Cell(int row, SongColumn column) const {
  return Exists(row) ? Row(row)[column] : Text();
}

void SongListModel::SetCell(int row, SongColumn column, Text value) {
  if (!Exists(row)) return;
  Row(row)[column] = std::move(value);
  const QModelIndex changed = index(row, static_cast<int>(column));
  // The tooltip is made from the same text, so it is announced along with the display.
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

void SongListModel::RemoveAllRows() {
  beginResetModel();
  batches_.clear();
  batch_ends_.clear();
  row_count_ = 0;
  // Both marks go inside the reset: left behind, their row numbers would mark whichever rows are
  // appended next.
  marked_row_ = -1;
  queued_.clear();
  endResetModel();
}

void SongListModel::SetPlayingMark(int row, const QIcon& mark) {
  if (!Exists(row)) row = -1;
  const int unmarked = std::exchange(marked_row_, row);
  mark_ = mark;
  // The old row must lose the mark and the new one gain it. When the row stays and only the icon
  // changes, as from playing to paused, it is still announced.
  for (const int changed_row : {unmarked, row}) {
    if (changed_row < 0) continue;
    const QModelIndex changed = index(changed_row, kMarkColumn);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
  }
}

void SongListModel::SetQueuedRows(const std::vector<int>& rows) {
  // Begins as the old queue and gains the new one below, since a row that left must lose its badge
  // and one that stayed may have moved. From {4, 7} to {7}, row 4 is cleared and row 7 goes from
  // place 2 to 1.
  std::vector<int> changed = std::exchange(queued_, {});
  for (const int row : rows) {
    // Places count only the rows kept: {3, 3, 9} in a list of 5 rows leaves row 3 alone, at place
    // 1.
    if (Exists(row) && std::find(queued_.begin(), queued_.end(), row) == queued_.end()) {
      queued_.push_back(row);
    }
  }
  changed.insert(changed.end(), queued_.begin(), queued_.end());
  for (const int changed_row : changed) {
    const QModelIndex at = index(changed_row, kMarkColumn);
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
  }
}

int SongListModel::QueuePlace(int row) const {
  const auto found = std::find(queued_.begin(), queued_.end(), row);
  return found == queued_.end() ? 0 : static_cast<int>(found - queued_.begin()) + 1;
}

int SongListModel::rowCount(const QModelIndex& parent) const {
  // Cells of a table have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : row_count_;
}

int SongListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kSongColumnCount;
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Exists(index.row())) return {};
  const bool mark_column = index.column() == kMarkColumn;
  const int place = mark_column ? QueuePlace(index.row()) : 0;
  if (role == Qt::DecorationRole) {
    // The playing mark wins over the badge; the tooltip and the accessible description still tell
    // the row's place.
    if (mark_column && index.row() == marked_row_) return mark_;
    if (place == 0) return {};
    // Slot n holds the icon of place n + 1, so the gaps are filled in order: asking for place 3
    // first makes 1, 2 and 3.
    while (static_cast<int>(place_marks_.size()) < place) {
      place_marks_.push_back(QueuePlaceIcon(static_cast<int>(place_marks_.size()) + 1));
    }
    return place_marks_[static_cast<std::size_t>(place - 1)];
  }
  if (role == Qt::AccessibleDescriptionRole) {
    return place > 0 ? QueuePlaceText(place) : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  QString shown = Shown(Row(index.row()).cells[static_cast<std::size_t>(index.column())]);
  if (role == Qt::ToolTipRole && place > 0) shown += QLatin1Char('\n') + QueuePlaceText(place);
  return shown;
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kSongColumnCount) return {};
  return QString::fromUtf8(kHeaders[static_cast<size_t>(section)]);
}

void SongListModel::SetDragFormats(DragFormats formats) {
  drag_ = std::move(formats);
}

Qt::ItemFlags SongListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // The record function alone decides whether rows can be dragged; without handed_out a drag
  // carries text and no addresses.
  if (index.isValid() && drag_.record) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QStringList SongListModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData* SongListModel::mimeData(const QModelIndexList& indexes) const {
  if (!drag_.record) return nullptr;
  // A row comes once for each of its cells; it is carried once, where it first came.
  std::vector<int> rows;
  for (const QModelIndex& index : indexes) {
    if (Exists(index.row()) && std::find(rows.begin(), rows.end(), index.row()) == rows.end()) {
      rows.push_back(index.row());
    }
  }
  if (rows.empty()) return nullptr;
  QStringList records;
  QList<QUrl> addresses;
  for (const int row : rows) {
    records << QStringFromGbk(drag_.record(Row(row)));
    const Text& address = Row(row)[SongColumn::Address];
    // An address that may not leave is left out while its record stays, so there can be fewer
    // addresses than records.
    if (drag_.handed_out && drag_.handed_out(address)) {
      addresses << QUrl::fromEncoded(QByteArray::fromStdString(SongAddressUri(address)),
                                     QUrl::TolerantMode);
    }
  }
  // Made after the early returns; the caller takes ownership.
  auto* data = new QMimeData;
  data->setText(records.join(QStringLiteral("\r\n")));
  if (!addresses.isEmpty()) data->setUrls(addresses);
  return data;
}
