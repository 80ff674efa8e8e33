#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <string_view>
#include <vector>

#include "host/song_row.h"

// The rows of 歌曲列表框, kept as the exact GBK bytes and decoded only for display, where a
// long cell shows its first kilobyte and an ellipsis.
class SongListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // What a drag of rows carries: each row's text record, and which addresses may leave for
  // other programs (those the desktop would be handed).
  struct DragFormats {
    std::function<Text(const SongRow& row)> record;
    std::function<bool(std::string_view address)> handed_out;
  };

  explicit SongListModel(QObject* parent = nullptr);

  // One insertion for the whole batch: the view lays itself out once for it.
  void AppendRows(std::vector<SongRow> rows);
  Text Cell(int row, SongColumn column) const;
  void SetCell(int row, SongColumn column, Text value);
  void RemoveAllRows();
  // A mark beside the title of `row` (the song playing or paused there); -1 for none. Cleared
  // with the rows.
  void SetPlayingMark(int row, const QIcon& mark);
  // The rows queued to play next, in the order queued: each shows its place beside its title
  // (where the playing mark is not) and in its title's tooltip. Cleared with the rows.
  void SetQueuedRows(const std::vector<int>& rows);
  int QueuePlace(int row) const;  // 1 for the next, 0 for a row not queued
  // Rows can be dragged out once these are given.
  void SetDragFormats(DragFormats formats);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // text/plain, the rows' records one per line; text/uri-list, their addresses handed out.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 private:
  bool Exists(int row) const { return row >= 0 && row < row_count_; }
  const SongRow& Row(int row) const;  // an existing row
  SongRow& Row(int row);

  // The rows stay in the batches they were handed over in: appending 10,000 rows then neither
  // moves them nor touches fresh memory on the UI thread.
  std::vector<std::vector<SongRow>> batches_;
  std::vector<int> batch_ends_;  // the row after each batch's last
  int row_count_ = 0;
  int marked_row_ = -1;
  QIcon mark_;
  std::vector<int> queued_;
  mutable std::vector<QIcon> place_marks_;  // made as first shown, the first place first
  DragFormats drag_;
};
