#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeView;
class SongListProxy;

// The bar that finds songs in 歌曲列表框: opened under the list, which gives up the room, it
// shows only the rows holding the typed text and how many they are. Escape closes it and shows
// every row again; Down goes on into the list. The selected song stays selected while hidden
// rows come and go.
class FindBar : public QWidget {
  Q_OBJECT

 public:
  FindBar(QTreeView* list, SongListProxy* shown, QWidget* parent);

  void Open();
  void Close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Find(const QString& text);
  void ShowCount();
  void RememberSelection();

  QTreeView* list_;
  SongListProxy* shown_;
  QLineEdit* box_;
  QLabel* count_;
  QRect list_alone_;  // the list's rectangle with the bar closed
  // The song the user selected last, as a row of the list: a filter that hides it drops the
  // view's selection, and showing it again brings the selection back.
  QPersistentModelIndex chosen_;
  bool finding_ = false;
};
