#include "host/window/song_list_proxy.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstddef>

#include "host/window/song_order.h"

namespace {
constexpr std::array<SongColumn, 3> kFoundIn{SongColumn::SongName, SongColumn::Singer,
                                             SongColumn::Note};
}  // namespace

SongListProxy::SongListProxy(QObject* parent)
    : QSortFilterProxyModel(parent), order_(new SongOrder(this)) {
  warm_up_.setInterval(0);
  connect(&warm_up_, &QTimer::timeout, this, &SongListProxy::WarmUp);
  connect(order_, &SongOrder::Unprepared, &warm_up_, qOverload<>(&QTimer::start));
}

void SongListProxy::setSourceModel(QAbstractItemModel* songs) {
  if (songs_ != nullptr) disconnect(songs_, nullptr, this, nullptr);
  songs_ = songs;
  Forget(0, -1);
  // Connected ahead of the layers, which re-filter on the same signals and must not meet what
  // was cached for the rows before.
  if (songs != nullptr) {
    connect(songs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) Forget(from.row(), to.row());
            });
    const auto forget_all = [this] { Forget(0, -1); };
    connect(songs, &QAbstractItemModel::modelAboutToBeReset, this, forget_all);
    connect(songs, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget_all);
    connect(songs, &QAbstractItemModel::layoutAboutToBeChanged, this, forget_all);
    connect(songs, &QAbstractItemModel::rowsInserted, this, [this] { warm_up_.start(); });
  }
  order_->setSourceModel(songs);
  QSortFilterProxyModel::setSourceModel(order_);
  warm_up_.start();
}

void SongListProxy::sort(int column, Qt::SortOrder order) {
  // The layer below sorts; this one keeps its order.
  order_->sort(column, order);
}

void SongListProxy::Forget(int first, int last) {
  if (last < first) {
    haystacks_.clear();
    matches_.clear();
    warm_ = 0;
  } else {
    for (int song = first; song <= last && static_cast<std::size_t>(song) < haystacks_.size();
         ++song) {
      haystacks_[static_cast<std::size_t>(song)].reset();
      if (static_cast<std::size_t>(song) < matches_.size()) {
        matches_[static_cast<std::size_t>(song)] = -1;
      }
    }
    warm_ = std::min(warm_, first);
  }
  warm_up_.start();
}

void SongListProxy::WarmUp() {
  // Short slices: the window answers the user between them.
  constexpr qint64 kSliceNs = 2'000'000;
  constexpr int kRowsBetweenLooks = 64;
  QElapsedTimer clock;
  clock.start();
  const int songs = songs_ == nullptr ? 0 : songs_->rowCount();
  while (warm_ < songs && clock.nsecsElapsed() < kSliceNs) {
    for (const int end = std::min(songs, warm_ + kRowsBetweenLooks); warm_ < end; ++warm_) {
      Haystack(warm_);
    }
  }
  if (warm_ < songs || !order_->Prepare(clock, kSliceNs)) return;
  warm_up_.stop();
  emit WarmedUp();
}

void SongListProxy::SetFindText(const QString& text) {
  QString needle = text.toCaseFolded();
  if (needle == needle_) return;
  needle_ = std::move(needle);
  const int songs = songs_ == nullptr ? 0 : songs_->rowCount();
  matches_.assign(static_cast<std::size_t>(songs), -1);
  for (int song = 0; song < songs; ++song) Matches(song);
  // One layout change for the whole list: filtering row by row tells the view of each run of
  // hidden rows on its own, thousands of times in a long list.
  invalidate();
}

const QString& SongListProxy::Haystack(int song) const {
  const auto at = static_cast<std::size_t>(song);
  if (at >= haystacks_.size()) haystacks_.resize(at + 1);
  std::optional<QString>& haystack = haystacks_[at];
  if (!haystack) {
    QString joined;
    for (const SongColumn column : kFoundIn) {
      // The text shown, which a long cell cuts short; a line break between cells, so that no
      // match runs from one into the next.
      joined += songs_->index(song, static_cast<int>(column)).data().toString().toCaseFolded() +
                QChar(u'\n');
    }
    haystack = std::move(joined);
  }
  return *haystack;
}

bool SongListProxy::Matches(int song) const {
  const auto at = static_cast<std::size_t>(song);
  if (at >= matches_.size()) matches_.resize(at + 1, -1);
  if (matches_[at] < 0) matches_[at] = Haystack(song).contains(needle_) ? 1 : 0;
  return matches_[at] == 1;
}

bool SongListProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (needle_.isEmpty() || source_parent.isValid()) return true;
  return Matches(order_->SongAt(source_row));
}

int SongListProxy::SongOf(const QModelIndex& shown) const {
  const QModelIndex ordered = mapToSource(shown);
  return ordered.isValid() ? order_->SongAt(ordered.row()) : -1;
}

QModelIndex SongListProxy::ShownIndexOf(int song) const {
  if (songs_ == nullptr || song < 0 || song >= songs_->rowCount()) return {};
  return mapFromSource(order_->index(order_->PositionOf(song), 0, {}));
}

int SongListProxy::ShownNeighbour(int song, int step) const {
  const int shown = rowCount();
  int position = -1;
  if (songs_ == nullptr || song < 0 || song >= songs_->rowCount()) {
    position = step > 0 ? 0 : -1;
  } else if (const QModelIndex at = ShownIndexOf(song); at.isValid()) {
    position = at.row() + step;
  } else {
    // Shown rows keep the sorted order, so the place of the hidden one is found by halves.
    const int place = order_->PositionOf(song);
    int low = 0;
    int high = shown;
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (mapToSource(index(middle, 0)).row() < place) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    position = step > 0 ? low : low - 1;
  }
  return position >= 0 && position < shown ? SongOf(index(position, 0)) : -1;
}

std::vector<int> SongListProxy::ShownRows() const {
  std::vector<int> songs;
  songs.reserve(static_cast<std::size_t>(rowCount()));
  for (int position = 0; position < rowCount(); ++position) {
    songs.push_back(SongOf(index(position, 0)));
  }
  return songs;
}
