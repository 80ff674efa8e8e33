/*
 * Filters the list as the user types: each change of the box's text reaches Find, which hands it
 * to the proxy, brings back the remembered selection if the filter had dropped it, and refreshes
 * the count. RememberSelection keeps the user's choice as a row of the source model, which
 * outlasts its hiding by the proxy. Close empties the box first, so the same path lifts the
 * filter.
 */
#include "host/window/find_bar.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

#include "host/window/song_list_proxy.h"

namespace {
constexpr int kBarHeight = 24;
}  // namespace

FindBar::FindBar(QTreeView* list, SongListProxy* shown, QWidget* parent)
    : QWidget(parent),
      list_(list),
      shown_(shown),
      box_(new QLineEdit(this)),
      count_(new QLabel(this)) {
  setObjectName(QStringLiteral("FindBar"));
  setAccessibleName(QString::fromUtf8("查找"));
  auto* label = new QLabel(QString::fromUtf8("查找:"), this);
  label->setBuddy(box_);
  box_->setObjectName(QStringLiteral("FindBox"));
  box_->setAccessibleName(QString::fromUtf8("查找歌名,歌手或备注"));
  box_->setPlaceholderText(QString::fromUtf8("歌名,歌手或备注"));
  box_->setClearButtonEnabled(true);
  box_->installEventFilter(this);
  count_->setObjectName(QStringLiteral("FindCount"));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("FindClose"));
  close->setText(QString::fromUtf8("关闭"));
  close->setAccessibleName(QString::fromUtf8("关闭查找"));
  close->setAutoRaise(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addWidget(box_, 1);
  layout->addWidget(count_);
  layout->addWidget(close);
  hide();

  connect(box_, &QLineEdit::textChanged, this, &FindBar::Find);
  connect(close, &QToolButton::clicked, this, &FindBar::Close);
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(shown_, signal, this, &FindBar::ShowCount);
  }
  connect(shown_, &QAbstractItemModel::modelReset, this, &FindBar::ShowCount);
  connect(shown_, &QAbstractItemModel::layoutChanged, this, &FindBar::ShowCount);
  // The list must have its model by now: setModel gives a view a new selection model, which this
  // connection would not follow.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FindBar::RememberSelection);
}

void FindBar::Open() {
  if (isHidden()) {
    // Taken only while the bar is hidden, or a second Open would store the shortened rectangle.
    // For a list 300 high at top 0, bottom() is 299, so the bar starts at 276.
    list_alone_ = list_->geometry();
    list_->setGeometry(list_alone_.adjusted(0, 0, 0, -kBarHeight));
    setGeometry(list_alone_.left(), list_alone_.bottom() + 1 - kBarHeight, list_alone_.width(),
                kBarHeight);
    ShowCount();
    show();
  }
  box_->setFocus(Qt::ShortcutFocusReason);
  box_->selectAll();
}

void FindBar::Close() {
  if (isHidden()) return;
  // Text left in the box makes this run Find with an empty text before the next line.
  box_->clear();
  hide();
  list_->setGeometry(list_alone_);
  list_->setFocus(Qt::OtherFocusReason);
}

void FindBar::RememberSelection() {
  if (finding_) return;
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // Emptied by the user (a new list) rather than by a filter: nothing to bring back.
  chosen_ = rows.isEmpty() ? QPersistentModelIndex()
                           : QPersistentModelIndex(shown_->mapToSource(rows.first()));
}

void FindBar::Find(const QString& text) {
  // Selection changes raised by the filtering itself must not reach chosen_, or hiding the song
  // would forget it.
  finding_ = true;
  shown_->SetFindText(text);
  finding_ = false;
  if (chosen_.isValid() && !list_->selectionModel()->hasSelection()) {
    // Invalid while the filter still hides the song; chosen_ is kept, so a later text that shows
    // it can select it again.
    const QModelIndex again = shown_->mapFromSource(chosen_);
    if (again.isValid()) {
      list_->selectionModel()->setCurrentIndex(
          again, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  if (const QModelIndex current = list_->currentIndex(); current.isValid()) {
    list_->scrollTo(current);
  }
  ShowCount();
}

void FindBar::ShowCount() {
  if (isHidden() && box_->text().isEmpty()) return;
  const int all = shown_->sourceModel() == nullptr ? 0 : shown_->sourceModel()->rowCount();
  count_->setText(QString::fromUtf8("%1/%2 首").arg(shown_->rowCount()).arg(all));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      Close();
      return true;
    }
    if (key == Qt::Key_Down && shown_->rowCount() > 0) {
      // An existing selection is kept; only without one does Down start at the first shown row.
      // With no rows shown, the key goes on to the box.
      if (!list_->selectionModel()->hasSelection()) {
        list_->selectionModel()->setCurrentIndex(
            shown_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      }
      list_->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
