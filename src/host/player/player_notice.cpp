/*
 * Shows one message at a time in a row that starts hidden. Each Show method hands its text to Say,
 * which replaces the last one, sets whether the install button is offered and reveals the row.
 * Closing only hides the row, and a click on install is just passed on as a signal: the row
 * changes once its owner calls another Show method.
 */
#include "host/player/player_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

PlayerNotice::PlayerNotice(QWidget* parent)
    : QWidget(parent),
      text_(new QLabel(this)),
      install_(new QToolButton(this)),
      close_(new QToolButton(this)) {
  setObjectName(QStringLiteral("notice"));
  text_->setObjectName(QStringLiteral("noticeText"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a package name to copy
  install_->setObjectName(QStringLiteral("installPlugins"));
  install_->setText(QStringLiteral("安装"));
  install_->setAccessibleName(QStringLiteral("安装所缺组件"));
  close_->setObjectName(QStringLiteral("closeNotice"));
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close_->setToolTip(QStringLiteral("关闭"));
  close_->setAccessibleName(QStringLiteral("关闭"));
  close_->setAutoRaise(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 6, 0);
  layout->setSpacing(6);
  layout->addWidget(text_, 1);
  layout->addWidget(install_);
  layout->addWidget(close_);
  connect(install_, &QToolButton::clicked, this, &PlayerNotice::InstallRequested);
  connect(close_, &QToolButton::clicked, this, &QWidget::hide);
  // Hidden explicitly, so that showing the parent does not bring up an empty row.
  hide();
}

namespace {

// Parts "A" and "B" with package "p" read (A, B), then the request to install p; an empty package
// drops that clause.
QString MissingText(const QStringList& missing, const QString& package) {
  QString text =
      QStringLiteral("本机缺少播放此格式所需的组件(%1)").arg(missing.join(QStringLiteral(", ")));
  if (!package.isEmpty()) text += QStringLiteral(",请安装 %1").arg(package);
  return text + QLatin1Char('.');
}

}  // namespace

void PlayerNotice::ShowMissing(const QStringList& missing, const QString& package,
                               bool can_install) {
  Say(MissingText(missing, package), can_install);
}

void PlayerNotice::ShowInstalling() {
  // Without the button, no second request can be clicked while this one runs.
  Say(QStringLiteral("正在安装所缺组件..."), false);
}

void PlayerNotice::ShowInstalled() {
  Say(QStringLiteral("所缺组件已安装,这首歌现在可以播放了."), false);
}

void PlayerNotice::ShowInstallFailed(const QString& package) {
  QString text = QStringLiteral("未能安装所缺组件");
  if (!package.isEmpty()) text += QStringLiteral(",请用软件包管理器安装 %1").arg(package);
  Say(text + QLatin1Char('.'), false);
}

void PlayerNotice::ShowSeekRefused() {
  Say(QStringLiteral("此歌曲所在的服务器不支持跳转,只能从头播放."), false);
}

QString PlayerNotice::Text() const {
  // The label keeps its text after closing, hence the check; isHidden stays false when merely a
  // parent is not shown.
  return isHidden() ? QString() : text_->text();
}

void PlayerNotice::Say(const QString& text, bool offer_install) {
  text_->setText(text);
  install_->setVisible(offer_install);
  show();
}
