#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <array>
#include <optional>
#include <vector>

#include "host/song_row.h"

// 歌曲列表框 as the user sees it: sorted by a column and filtered by the find bar. Rows are
// the source model's; only the view speaks of shown positions.
class SongListProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit SongListProxy(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* source) override;

  // Shows only the rows whose title, singer or note holds `text` in any letter case; the empty
  // text shows every row.
  void SetFindText(const QString& text);

  // The source row shown `step` places (-1 or +1) from `source_row`. A hidden row's neighbours
  // are the shown rows around where it would stand; from no row (or one that does not exist)
  // the first shown row is next and nothing is before it. -1 when there is none.
  int ShownNeighbour(int source_row, int step) const;
  // Every shown row, as source rows, in the order shown.
  std::vector<int> ShownRows() const;

 signals:
  // Everything finding and sorting read is ready for every row.
  void WarmedUp();

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // Ids are compared as numbers, ahead of any that are not; addresses by code point; the rest
  // through the collator.
  struct Key {
    bool numeric = false;
    qulonglong number = 0;
    std::optional<QCollatorSortKey> words;
    QString plain;
  };

  // A total order of the rows by the sort column, ties broken by the source order, so that
  // the order shown does not depend on the order before.
  bool Less(int left, int right, int column) const;
  // Whether `left` stands before `right` in the order shown now.
  bool Before(int left, int right) const;
  QString Shown(int row, int column) const;
  const QString& Haystack(int row) const;
  const Key& KeyOf(int row, int column) const;
  void Forget(int first, int last);
  // Fills what finding and sorting read, a slice of rows at a time while the window is idle:
  // the first keystroke or click on a long list then finds it ready.
  void WarmUp();

  QCollator collator_;
  QString needle_;  // case-folded
  // Per source row, filled when first asked for and dropped when the row changes.
  mutable std::vector<std::optional<QString>> haystacks_;
  mutable std::array<std::vector<std::optional<Key>>, kSongColumnCount> keys_;
  QTimer warm_up_;
  int warm_ = 0;  // every row below this is filled
};
