/*
 * Keeps two inverse permutations, one from position to song row and one back, and answers the
 * proxy model's index mapping from them. Changes in the source either extend the permutations at
 * the end, reset them to the service's order, or only drop the cached keys and sorted orders they
 * make stale. Dropping emits Unprepared, whereupon repeated calls to Prepare rebuild each column's
 * rising order by merging, and lay out the chosen column as soon as it is done. A sort asked for
 * earlier than that finishes the column at once. Both paths end in Rebuild, which swaps in the new
 * permutation and carries persistent indexes along.
 */
#include "host/window/song_order.h"

#include <QLocale>
#include <algorithm>
#include <numeric>
#include <utility>

namespace {
std::vector<int> Identity(int count) {
  std::vector<int> rows(static_cast<std::size_t>(count));
  std::iota(rows.begin(), rows.end(), 0);
  return rows;
}

// An empty role list means that anything may have changed, so it counts as text. A change of
// decoration alone leaves keys and orders standing.
bool TouchesText(const QList<int>& roles) {
  return roles.isEmpty() || roles.contains(Qt::DisplayRole);
}
}  // namespace

SongOrder::SongOrder(QObject* parent)
    : QAbstractProxyModel(parent), collator_(QLocale(QLocale::Chinese, QLocale::China)) {
  // Must precede the first sort key: keys are compared with each other later, so all have to be
  // made under the same collator settings.
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void SongOrder::setSourceModel(QAbstractItemModel* songs) {
  beginResetModel();
  if (sourceModel() != nullptr) disconnect(sourceModel(), nullptr, this, nullptr);
  QAbstractProxyModel::setSourceModel(songs);
  Forget(0, -1, -1);
  // The rows start in the service's order. If a column is chosen, Forget has already marked it
  // pending, and Prepare lays it out later.
  order_ = Identity(songs == nullptr ? 0 : songs->rowCount());
  position_ = order_;
  if (songs != nullptr) {
    connect(songs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              // Neighbouring songs may stand far apart here, so a source range cannot be passed on
              // as one range: each row is announced at its own position.
              for (int row = from.row(); row <= to.row(); ++row) {
                const QModelIndex at = index(PositionOf(row), from.column(), {});
                emit dataChanged(at, at.siblingAtColumn(to.column()), roles);
              }
              if (!TouchesText(roles)) return;
              for (int column = from.column(); column <= to.column(); ++column) {
                Forget(from.row(), to.row(), column);
              }
            });
    connect(songs, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
              // The service only appends: new rows come at the end until their place is known.
              beginInsertRows({}, static_cast<int>(order_.size()),
                              static_cast<int>(order_.size()) + last - first);
            });
    connect(songs, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
              for (int song = first; song <= last; ++song) {
                // The position is taken before order_ grows. Pushing onto position_ gives the
                // right slot only because the new song rows follow the last one known.
                position_.push_back(static_cast<int>(order_.size()));
                order_.push_back(song);
              }
              endInsertRows();
              DropOrders(-1);  // the keys of the rows before stay good
            });
    connect(songs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // The row count is read only now, when the source has its new contents.
    connect(songs, &QAbstractItemModel::modelReset, this, [this] {
      Forget(0, -1, -1);
      order_ = Identity(sourceModel()->rowCount());
      position_ = order_;
      endResetModel();
    });
    // Our list neither removes single rows nor moves them; should a model do so, start over.
    const auto begin_reset = [this] { beginResetModel(); };
    // Serves removals and layout changes alike: both can renumber songs, which would leave keys
    // and permutations attached to the wrong rows.
    const auto end_reset = [this] {
      Forget(0, -1, -1);
      order_ = Identity(sourceModel()->rowCount());
      position_ = order_;
      endResetModel();
    };
    connect(songs, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin_reset);
    connect(songs, &QAbstractItemModel::layoutAboutToBeChanged, this, begin_reset);
    connect(songs, &QAbstractItemModel::rowsRemoved, this, end_reset);
    connect(songs, &QAbstractItemModel::layoutChanged, this, end_reset);
  }
  endResetModel();
}

void SongOrder::Forget(int first, int last, int column) {
  for (int c = 0; c < kSongColumnCount; ++c) {
    if (column >= 0 && c != column) continue;
    auto& keys = keys_[static_cast<std::size_t>(c)];
    if (last < first) {
      keys.clear();
    } else {
      // Rows past the end of the cache have no key yet, so there is nothing to reset for them.
      for (int row = first; row <= last && static_cast<std::size_t>(row) < keys.size(); ++row) {
        keys[static_cast<std::size_t>(row)].reset();
      }
    }
  }
  DropOrders(column);
}

void SongOrder::DropOrders(int column) {
  for (int c = 0; c < kSongColumnCount; ++c) {
    if (column >= 0 && c != column) continue;
    sorted_[static_cast<std::size_t>(c)].clear();
    // A half-finished merge goes too, since its runs were ordered by the old keys or cover too few
    // rows.
    sorting_[static_cast<std::size_t>(c)].reset();
    if (c == column_) pending_ = true;  // shown in order again once known
  }
  emit Unprepared();
}

const SongOrder::Key& SongOrder::KeyOf(int song, int column) const {
  auto& keys = keys_[static_cast<std::size_t>(column)];
  if (static_cast<std::size_t>(song) >= keys.size()) {
    keys.resize(static_cast<std::size_t>(song) + 1);
  }
  std::optional<Key>& key = keys[static_cast<std::size_t>(song)];
  if (!key) {
    key.emplace();
    // The text shown, which a long cell cuts short.
    QString text = sourceModel()->index(song, column).data(Qt::DisplayRole).toString();
    bool numeric = false;
    // An empty, negative or too large Id fails to parse and gets a collator key instead.
    if (column == static_cast<int>(SongColumn::Id)) key->number = text.toULongLong(&numeric);
    key->numeric = numeric;
    if (column == static_cast<int>(SongColumn::Address)) {
      key->plain = std::move(text);
    } else if (!numeric) {
      key->words = collator_.sortKey(text);
    }
  }
  return *key;
}

bool SongOrder::Less(int left, int right, int column) const {
  const Key& a = KeyOf(left, column);
  const Key& b = KeyOf(right, column);
  // In rising order, Id 12 comes before Id "abc". Past this line both keys are of the same kind,
  // so if one has words the other has them too.
  if (a.numeric != b.numeric) return a.numeric;
  int order = 0;
  if (a.numeric) {
    order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  } else if (a.words) {
    order = a.words->compare(*b.words);
  } else {
    order = a.plain.compare(b.plain);
  }
  // The row number settles ties, so two different songs never compare equal, and the sliced merge
  // and the stable sort in Apply reach the same order.
  return order != 0 ? order < 0 : left < right;
}

bool SongOrder::Prepare(const QElapsedTimer& clock, qint64 budget_ns) {
  const int count = sourceModel() == nullptr ? 0 : sourceModel()->rowCount();
  // The column shown sorted first, then the others left to right.
  std::vector<int> columns{column_};
  for (int column = 0; column < kSongColumnCount; ++column) {
    if (column != column_) columns.push_back(column);
  }
  for (const int column : columns) {
    if (column < 0 || !sorted_[static_cast<std::size_t>(column)].empty() || count == 0) continue;
    std::optional<Sorting>& sorting = sorting_[static_cast<std::size_t>(column)];
    if (!sorting) {
      sorting = Sorting{Identity(count), std::vector<int>(static_cast<std::size_t>(count))};
    }
    const std::size_t n = sorting->rows.size();
    while (sorting->width < n) {
      // Checked before each merge, so a call can overrun its budget by one merge. Width and start
      // stay in sorting_, and the next call resumes there.
      if (clock.nsecsElapsed() >= budget_ns) return false;
      // One merge of two neighbouring runs: at most the whole list, a few milliseconds.
      const std::size_t begin = sorting->start;
      // Clamping handles a list that is no power of two. With 5 rows and width 1, the last step
      // has begin 4 and middle and end 5, so the lone run is just copied to spare. Widths 1, 2 and
      // 4 each take a pass, and 8 ends the loop.
      const std::size_t middle = std::min(begin + sorting->width, n);
      const std::size_t end = std::min(begin + 2 * sorting->width, n);
      std::merge(sorting->rows.begin() + static_cast<std::ptrdiff_t>(begin),
                 sorting->rows.begin() + static_cast<std::ptrdiff_t>(middle),
                 sorting->rows.begin() + static_cast<std::ptrdiff_t>(middle),
                 sorting->rows.begin() + static_cast<std::ptrdiff_t>(end),
                 sorting->spare.begin() + static_cast<std::ptrdiff_t>(begin),
                 [this, column](int a, int b) { return Less(a, b, column); });
      sorting->start = end;
      if (sorting->start >= n) {
        // A pass is complete, so spare holds the longer runs and becomes the input of the next
        // pass. After the last one the result is therefore in rows.
        std::swap(sorting->rows, sorting->spare);
        sorting->width *= 2;
        sorting->start = 0;
      }
    }
    sorted_[static_cast<std::size_t>(column)] = std::move(sorting->rows);
    sorting.reset();
    // The order is stored first, so Apply finds it and does not sort again.
    if (column == column_ && pending_) Apply();
  }
  return true;
}

void SongOrder::sort(int column, Qt::SortOrder order) {
  // A column out of range counts as -1, the service's order.
  column_ = column >= 0 && column < kSongColumnCount ? column : -1;
  direction_ = order;
  Apply();
}

void SongOrder::Apply() {
  pending_ = false;
  if (column_ < 0) {
    Rebuild(Identity(static_cast<int>(order_.size())));
    return;
  }
  std::vector<int>& sorted = sorted_[static_cast<std::size_t>(column_)];
  if (sorted.empty() && !order_.empty()) {
    // Asked for before it was worked out: at once, the way the slices would.
    sorted = Identity(static_cast<int>(order_.size()));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](int a, int b) { return Less(a, b, column_); });
    sorting_[static_cast<std::size_t>(column_)].reset();
  }
  std::vector<int> order = sorted;
  // Reversing a copy keeps the stored order rising for the next click. Ties turn round as well:
  // equal songs 3 and 7 show as 7, 3 when falling.
  if (direction_ == Qt::DescendingOrder) std::reverse(order.begin(), order.end());
  Rebuild(std::move(order));
}

// Expects a permutation of the same length as order_, since position_ is overwritten in place and
// not resized.
void SongOrder::Rebuild(std::vector<int> order) {
  if (order == order_) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> songs;
  songs.reserve(static_cast<std::size_t>(before.size()));
  // Songs are noted while order_ is still the old one; afterwards the old positions would name
  // other songs. Going from {0, 1, 2} to {2, 0, 1}, an index at row 2 holds song 2 and moves to
  // row 0.
  for (const QModelIndex& index : before) songs.push_back(SongAt(index.row()));
  order_ = std::move(order);
  for (std::size_t at = 0; at < order_.size(); ++at) {
    position_[static_cast<std::size_t>(order_[at])] = static_cast<int>(at);
  }
  QModelIndexList after;
  after.reserve(before.size());
  for (int i = 0; i < before.size(); ++i) {
    after << index(PositionOf(songs[static_cast<std::size_t>(i)]), before[i].column(), {});
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex SongOrder::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount({}) || column < 0 ||
      column >= columnCount({})) {
    return {};
  }
  return createIndex(row, column);
}

QModelIndex SongOrder::parent(const QModelIndex& /*child*/) const {
  return {};
}

int SongOrder::rowCount(const QModelIndex& parent) const {
  // Counts order_ and not the source, so the count changes only between the begin and end calls of
  // an insertion or reset.
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int SongOrder::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || sourceModel() == nullptr ? 0 : sourceModel()->columnCount();
}

QModelIndex SongOrder::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || sourceModel() == nullptr) return {};
  return sourceModel()->index(SongAt(proxy.row()), proxy.column());
}

QModelIndex SongOrder::mapFromSource(const QModelIndex& source) const {
  // While an insertion is under way the source may already have rows that position_ lacks; those
  // map to nothing.
  if (!source.isValid() || static_cast<std::size_t>(source.row()) >= position_.size()) return {};
  return index(PositionOf(source.row()), source.column(), {});
}

QVariant SongOrder::headerData(int section, Qt::Orientation orientation, int role) const {
  if (sourceModel() == nullptr) return {};
  // The base class finds a caption by mapping an index in the first row, which an empty list does
  // not have, so horizontal captions are asked of the source directly.
  return orientation == Qt::Horizontal
             ? sourceModel()->headerData(section, orientation, role)
             : QAbstractProxyModel::headerData(section, orientation, role);
}
