#include "host/window/song_list_proxy.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cstddef>

namespace {
constexpr std::array<SongColumn, 3> kFoundIn{SongColumn::SongName, SongColumn::Singer,
                                             SongColumn::Note};

template <typename Cache>
auto& Slot(Cache& cache, int row) {
  const auto at = static_cast<std::size_t>(row);
  if (at >= cache.size()) cache.resize(at + 1);
  return cache[at];
}
}  // namespace

SongListProxy::SongListProxy(QObject* parent)
    : QSortFilterProxyModel(parent), collator_(QLocale(QLocale::Chinese, QLocale::China)) {
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  warm_up_.setInterval(0);
  connect(&warm_up_, &QTimer::timeout, this, &SongListProxy::WarmUp);
}

void SongListProxy::setSourceModel(QAbstractItemModel* source) {
  // Connected ahead of the base class, which re-filters and re-sorts on the same signals and
  // must not meet what was cached for the rows before.
  if (source != nullptr) {
    connect(
        source, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& from, const QModelIndex& to) { Forget(from.row(), to.row()); });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first) {
              if (static_cast<std::size_t>(first) < haystacks_.size()) Forget(0, -1);
            });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { Forget(0, -1); });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Forget(0, -1); });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Forget(0, -1); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { warm_up_.start(); });
  }
  Forget(0, -1);
  QSortFilterProxyModel::setSourceModel(source);
  if (source != nullptr) warm_up_.start();
}

void SongListProxy::Forget(int first, int last) {
  if (last < first) {  // everything
    haystacks_.clear();
    for (auto& keys : keys_) keys.clear();
    warm_ = 0;
    return;
  }
  warm_ = std::min(warm_, first);
  warm_up_.start();
  for (int row = first; row <= last; ++row) {
    if (static_cast<std::size_t>(row) < haystacks_.size()) haystacks_[row].reset();
    for (auto& keys : keys_) {
      if (static_cast<std::size_t>(row) < keys.size()) keys[row].reset();
    }
  }
}

void SongListProxy::WarmUp() {
  // Short slices: the window answers the user between them.
  constexpr qint64 kSliceNs = 2'000'000;
  constexpr int kRowsBetweenLooks = 64;
  QElapsedTimer clock;
  clock.start();
  const int rows = sourceModel() == nullptr ? 0 : sourceModel()->rowCount();
  while (warm_ < rows && clock.nsecsElapsed() < kSliceNs) {
    for (const int end = std::min(rows, warm_ + kRowsBetweenLooks); warm_ < end; ++warm_) {
      Haystack(warm_);
      for (int column = 0; column < kSongColumnCount; ++column) KeyOf(warm_, column);
    }
  }
  if (warm_ >= rows) {
    warm_up_.stop();
    emit WarmedUp();
  }
}

void SongListProxy::SetFindText(const QString& text) {
  QString needle = text.toCaseFolded();
  if (needle == needle_) return;
  needle_ = std::move(needle);
  // One layout change for the whole list: filtering row by row tells the view of each run of
  // hidden rows on its own, thousands of times in a long list.
  invalidate();
}

QString SongListProxy::Shown(int row, int column) const {
  // The text shown, which a long cell cuts short: what the user can see is what is found.
  return sourceModel()->index(row, column).data(Qt::DisplayRole).toString();
}

const QString& SongListProxy::Haystack(int row) const {
  std::optional<QString>& haystack = Slot(haystacks_, row);
  if (!haystack) {
    QString joined;
    for (const SongColumn column : kFoundIn) {
      // A line break stands between cells, so no match runs from one into the next.
      joined += Shown(row, static_cast<int>(column)).toCaseFolded() + QChar(u'\n');
    }
    haystack = std::move(joined);
  }
  return *haystack;
}

bool SongListProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (needle_.isEmpty() || source_parent.isValid()) return true;
  return Haystack(source_row).contains(needle_);
}

const SongListProxy::Key& SongListProxy::KeyOf(int row, int column) const {
  std::optional<Key>& key = Slot(keys_[static_cast<std::size_t>(column)], row);
  if (!key) {
    key.emplace();
    QString text = Shown(row, column);
    bool numeric = false;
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

bool SongListProxy::Less(int left, int right, int column) const {
  const Key& a = KeyOf(left, column);
  const Key& b = KeyOf(right, column);
  if (a.numeric != b.numeric) return a.numeric;
  int order = 0;
  if (a.numeric) {
    order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  } else if (a.words) {
    order = a.words->compare(*b.words);
  } else {
    order = a.plain.compare(b.plain);
  }
  return order != 0 ? order < 0 : left < right;
}

bool SongListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return Less(left.row(), right.row(), left.column());
}

bool SongListProxy::Before(int left, int right) const {
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  if (sortColumn() < 0) return ascending ? left < right : left > right;
  return ascending ? Less(left, right, sortColumn()) : Less(right, left, sortColumn());
}

int SongListProxy::ShownNeighbour(int source_row, int step) const {
  const int shown = rowCount();
  const auto source_at = [this](int position) { return mapToSource(index(position, 0)).row(); };
  const bool exists = source_row >= 0 && source_row < sourceModel()->rowCount();
  int position = -1;
  if (!exists) {
    position = step > 0 ? 0 : -1;
  } else if (const QModelIndex at = mapFromSource(sourceModel()->index(source_row, 0));
             at.isValid()) {
    position = at.row() + step;
  } else {
    // The shown rows are in order, so the place the hidden row would take is found by halves.
    int low = 0;
    int high = shown;
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (Before(source_at(middle), source_row)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    position = step > 0 ? low : low - 1;
  }
  return position >= 0 && position < shown ? source_at(position) : -1;
}

std::vector<int> SongListProxy::ShownRows() const {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(rowCount()));
  for (int position = 0; position < rowCount(); ++position) {
    rows.push_back(mapToSource(index(position, 0)).row());
  }
  return rows;
}
