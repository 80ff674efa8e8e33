#pragma once
// Steps the real-window tests share: a window whose every fetch gives one answer, and its list
// filled from it.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "support/test_workers.h"

// Options for a window whose every fetch answers `answer`, its workers on `workers`' threads.
inline HostOptions AnsweringWith(std::string answer, TestWorkers& workers) {
  return {.http_get = [answer = std::move(answer)](
                          const Text&, const std::function<bool()>&) { return Text(answer); },
          .start_worker = workers.Launcher()};
}

// Shows the window, extracts for a typed number and waits for `rows` rows; the list, or null
// when they do not come within `limit_ms`, a safety limit for a slow machine.
inline QTreeView* ShowAndExtract(MainWindow& window, int rows, int limit_ms = 15000) {
  window.show();
  window.findChild<QLineEdit*>(QStringLiteral("QQ号码编辑框"))->setText(QStringLiteral("10001"));
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
  auto* list = window.findChild<QTreeView*>(QStringLiteral("歌曲列表框"));
  return QTest::qWaitFor([&] { return list->model()->rowCount() == rows; }, limit_ms) ? list
                                                                                      : nullptr;
}
