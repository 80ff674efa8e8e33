#pragma once

#include <QSortFilterProxyModel>
#include <QTimer>
#include <optional>
#include <vector>

#include "host/song_row.h"

class SongOrder;

// 歌曲列表框 as the user sees it: sorted by a column and filtered by the find bar. The rows it
// speaks of are the song list model's ("songs"); only the view speaks of shown positions.
class SongListProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit SongListProxy(QObject* parent = nullptr);

  // The song list model; the sort works in a layer between it and the filter.
  void setSourceModel(QAbstractItemModel* songs) override;
  void sort(int column, Qt::SortOrder order) override;

  // Shows only the rows whose title, singer or note holds `text` in any letter case; the empty
  // text shows every row.
  void SetFindText(const QString& text);

  int SongOf(const QModelIndex& shown) const;  // -1 for none
  QModelIndex ShownIndexOf(int song) const;    // invalid for a hidden row or none

  // The song shown `step` places (-1 or +1) from `song`. A hidden song's neighbours are the
  // shown ones around where it would stand; from no song (or one that does not exist) the first
  // shown is next and nothing is before it. -1 when there is none.
  int ShownNeighbour(int song, int step) const;
  // Every shown song, in the order shown.
  std::vector<int> ShownRows() const;

 signals:
  // Everything finding and sorting read is ready for every row.
  void WarmedUp();

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  const QString& Haystack(int song) const;
  bool Matches(int song) const;
  void Forget(int first, int last);
  // Fills what finding and sorting read, a slice at a time while the window is idle: the first
  // keystroke or click on a long list then finds it ready.
  void WarmUp();

  SongOrder* order_;
  QAbstractItemModel* songs_ = nullptr;
  QString needle_;  // case-folded
  // Per song, filled when first asked for and dropped when the song changes.
  mutable std::vector<std::optional<QString>> haystacks_;
  // Per song, whether it holds the find text: 1 or 0, -1 not yet known. Worked out in the
  // songs' own order, which walks the haystacks through memory in turn, rather than in the
  // order shown, which jumps: at 240,000 sorted rows that nearly halves a keystroke.
  mutable std::vector<signed char> matches_;
  QTimer warm_up_;
  int warm_ = 0;  // every song below this has its haystack
};
