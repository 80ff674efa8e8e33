#pragma once

#include <QWidget>
#include <memory>

#include "host/window/qt_runtime_services.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeView;
class PlayerWidget;
class SongListModel;
class SongListProxy;
class FindBar;

// The program's only window: the controls at their fixed places, the row menu, and the wiring
// of each event to its handler. Nothing else of the window runs code of ours.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Options left empty take the program's own: the libcurl fetch and detached threads.
  explicit MainWindow(HostOptions options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // 播放器1, for whatever steers it from outside the window (the desktop's sound menu).
  PlayerWidget& Player() const { return *播放器1; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildRowMenu();
  void MakeKeyboardFriendly();
  void WireEvents();

  QLabel* 标签2 = nullptr;
  QTreeView* 歌曲列表框 = nullptr;
  SongListModel* songs_ = nullptr;
  SongListProxy* shown_ = nullptr;
  FindBar* find_bar_ = nullptr;
  QPushButton* 按钮1 = nullptr;
  QLineEdit* QQ号码编辑框 = nullptr;
  QLabel* 标签1 = nullptr;
  QStatusBar* 状态条1 = nullptr;
  QLabel* MessagePane = nullptr;
  PlayerWidget* 播放器1 = nullptr;
  QMenu* 菜单 = nullptr;
  std::shared_ptr<QtRuntimeServices> host_;  // shared with the workers it starts
};
