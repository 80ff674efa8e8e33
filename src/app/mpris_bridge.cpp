/*
 * Ties a player widget to an MPRIS service in both directions. Commands from the bus call the
 * player through the lambdas, and the player's signals update the service. The service is first
 * filled with the player's present state, then connected, and published last, so that it does not
 * appear on the bus with empty values.
 */
#include "app/mpris_bridge.h"

#include <QGuiApplication>
#include <QWidget>

#include "host/mpris/mpris_service.h"
#include "host/player/player_widget.h"

bool PublishMpris(PlayerWidget& widget) {
  PlayerWidget* player = &widget;
  // A child of the player: the bus can never reach a player that is gone.
  auto* service = new MprisService(
      {
          .play = [player] { player->Play(); },
          .pause = [player] { player->Pause(); },
          .stop = [player] { player->Stop(); },
          .previous = [player] { player->RequestPrevious(); },
          .next = [player] { player->RequestNext(); },
          .set_continuous = [player](bool on) { player->SetContinuous(on); },
          .seek = [player](qint64 milliseconds) { player->Seek(milliseconds); },
          .set_volume = [player](double volume) { player->SetVolume(static_cast<float>(volume)); },
          .raise =
              [player] {
                QWidget* window = player->window();
                // Brings a minimised window back first; raising alone would leave it minimised.
                window->showNormal();
                window->raise();
                window->activateWindow();
              },
      },
      player);

  service->SetSong(player->Url(), player->Title(), player->Singer());
  service->SetStatus(player->State());
  // Waiting for data or for a sound output alike, the position stands: the bus hears Paused.
  const auto waiting = [player] {
    return player->BufferingPercent() >= 0 || player->IsOutputLost();
  };
  service->SetBuffering(waiting());
  service->SetDuration(player->Duration());
  service->SetPosition(player->Position());
  service->SetSeekable(player->IsSeekable());
  service->SetVolume(player->Volume());
  service->SetNeighbours(player->HasPrevious(), player->HasNext());
  service->SetContinuous(player->IsContinuous());
  QObject::connect(player, &PlayerWidget::SongChanged, service, [service, player] {
    service->SetSong(player->Url(), player->Title(), player->Singer());
  });
  QObject::connect(player, &PlayerWidget::StateChanged, service, &MprisService::SetStatus);
  // This and the next connection ask both conditions again. If buffering ends while the output is
  // still lost, the service goes on being told that the player waits.
  QObject::connect(player, &PlayerWidget::BufferingChanged, service,
                   [service, waiting] { service->SetBuffering(waiting()); });
  QObject::connect(player, &PlayerWidget::OutputLostChanged, service,
                   [service, waiting] { service->SetBuffering(waiting()); });
  QObject::connect(player, &PlayerWidget::DurationChanged, service, &MprisService::SetDuration);
  QObject::connect(player, &PlayerWidget::PositionChanged, service, &MprisService::SetPosition);
  QObject::connect(player, &PlayerWidget::SeekableChanged, service, &MprisService::SetSeekable);
  QObject::connect(player, &PlayerWidget::VolumeChanged, service, &MprisService::SetVolume);
  QObject::connect(player, &PlayerWidget::Seeked, service, &MprisService::ReportSeeked);
  QObject::connect(player, &PlayerWidget::NeighboursChanged, service, [service, player] {
    service->SetNeighbours(player->HasPrevious(), player->HasNext());
  });
  QObject::connect(player, &PlayerWidget::ContinuousChanged, service, &MprisService::SetContinuous);

  QString desktop_entry = QGuiApplication::desktopFileName();
  // The fallback covers a caller that has set no desktop file name.
  if (desktop_entry.isEmpty()) desktop_entry = QStringLiteral("qzmusic");
  if (service->Publish(QStringLiteral("qzmusic"), QStringLiteral("QQ空间音乐"), desktop_entry)) {
    return true;
  }
  // Deleting the service also drops the connections above, since it is their receiver, and the
  // player goes on without it.
  delete service;
  return false;
}
