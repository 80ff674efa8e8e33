#pragma once
// A line under the transport bar for what the player cannot do on this machine: which component a
// song's format lacks, with the Debian package that brings it and, where the desktop offers one,
// the codec installer. It stays until the user closes it, since a list playing on has gone past
// the song by the time anyone reads it.

#include <QWidget>

class QLabel;
class QToolButton;

class PlayerNotice : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerNotice(QWidget* parent = nullptr);

  // `missing`: what GStreamer calls each missing part; `package`: the Debian package that brings
  // it, empty where not known.
  void ShowMissing(const QStringList& missing, const QString& package, bool can_install);
  void ShowInstalling();
  void ShowInstalled();
  void ShowInstallFailed(const QString& package);
  void ShowSeekRefused();
  QString Text() const;

 signals:
  void InstallRequested();

 private:
  void Say(const QString& text, bool offer_install);

  QLabel* text_;
  QToolButton* install_;
  QToolButton* close_;
};
