#pragma once

#include <QAbstractProxyModel>
#include <QCollator>
#include <QElapsedTimer>
#include <array>
#include <optional>
#include <vector>

#include "host/song_row.h"

// The list's rows in the order the user sorted them by a column, or the service's order. Each
// column's order is worked out ahead, a slice at a time while the window is idle, so that a
// click on a header only lays out an order already known, however long the list.
class SongOrder : public QAbstractProxyModel {
  Q_OBJECT

 public:
  explicit SongOrder(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* songs) override;
  // By `column` (-1: the service's order), rising or falling.
  void sort(int column, Qt::SortOrder order) override;

  int SongAt(int position) const { return order_[static_cast<std::size_t>(position)]; }
  int PositionOf(int song) const { return position_[static_cast<std::size_t>(song)]; }

  // Works out what is still to be known until `clock` passes `budget_ns`; true once every
  // column's order is known.
  bool Prepare(const QElapsedTimer& clock, qint64 budget_ns);

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  // The columns never move: the captions are the model's, rows or none.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // Something is left to work out: the owner gives Prepare its slices.
  void Unprepared();

 private:
  // Ids are compared as numbers, ahead of any that are not; addresses by code point; the rest
  // through the collator.
  struct Key {
    bool numeric = false;
    qulonglong number = 0;
    std::optional<QCollatorSortKey> words;
    QString plain;
  };
  // A bottom-up merge sort of one column, carried on across slices.
  struct Sorting {
    std::vector<int> rows, spare;
    std::size_t width = 1;
    std::size_t start = 0;
  };

  const Key& KeyOf(int song, int column) const;
  // A total order by `column`, ties broken by the service's order.
  bool Less(int left, int right, int column) const;
  void Forget(int first, int last, int column);  // column -1: all; last < first: all rows
  void DropOrders(int column);                   // column -1: all
  void Apply();                                  // lays out the chosen order, once known
  void Rebuild(std::vector<int> order);

  QCollator collator_;
  int column_ = -1;
  Qt::SortOrder direction_ = Qt::AscendingOrder;
  bool pending_ = false;       // the chosen order waits to be worked out
  std::vector<int> order_;     // position -> song row
  std::vector<int> position_;  // song row -> position
  // Each column's rising order of song rows; empty while not known.
  std::array<std::vector<int>, kSongColumnCount> sorted_;
  std::array<std::optional<Sorting>, kSongColumnCount> sorting_;
  mutable std::array<std::vector<std::optional<Key>>, kSongColumnCount> keys_;
};
