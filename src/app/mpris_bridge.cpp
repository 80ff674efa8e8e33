#include "app/mpris_bridge.h"

#include <QGuiApplication>
#include <QWidget>
#include <memory>

#include "host/mpris/mpris_service.h"
#include "host/player/player_widget.h"

namespace {

// The play modes as the bus has them, a loop and a shuffle: a shuffle goes round the list again
// once every row shown has played.
MprisLoop LoopOf(PlayMode mode) {
  switch (mode) {
    case PlayMode::RepeatSong:
      return MprisLoop::Track;
    case PlayMode::RepeatList:
    case PlayMode::Shuffle:
      return MprisLoop::Playlist;
    case PlayMode::Single:
    case PlayMode::Continuous:
      break;
  }
  return MprisLoop::None;
}

// The mode a loop asked for on the bus leaves the player in. No loop at all is the mode without
// one that the user had last, the song alone or continuous play.
PlayMode WithLoop(PlayMode mode, MprisLoop loop, PlayMode unlooped) {
  if (LoopOf(mode) == loop) return mode;
  switch (loop) {
    case MprisLoop::Track:
      return PlayMode::RepeatSong;
    case MprisLoop::Playlist:
      return PlayMode::RepeatList;
    case MprisLoop::None:
      break;
  }
  return unlooped;
}

// Shuffle switched off goes on round the list in its order: the loop stays as the bus saw it.
PlayMode WithShuffle(PlayMode mode, bool on) {
  if ((mode == PlayMode::Shuffle) == on) return mode;
  return on ? PlayMode::Shuffle : PlayMode::RepeatList;
}

}  // namespace

bool PublishMpris(PlayerWidget& widget) {
  PlayerWidget* player = &widget;
  // The last mode without a loop, for a bus that asks for none.
  auto unlooped = std::make_shared<PlayMode>(
      LoopOf(player->Mode()) == MprisLoop::None ? player->Mode() : PlayMode::Single);
  // A child of the player: the bus can never reach a player that is gone.
  auto* service = new MprisService(
      {
          .play = [player] { player->Play(); },
          .pause = [player] { player->Pause(); },
          .stop = [player] { player->Stop(); },
          .previous = [player] { player->RequestPrevious(); },
          .next = [player] { player->RequestNext(); },
          .set_loop =
              [player, unlooped](MprisLoop loop) {
                player->SetMode(WithLoop(player->Mode(), loop, *unlooped));
              },
          .set_shuffle = [player](bool on) { player->SetMode(WithShuffle(player->Mode(), on)); },
          .seek = [player](qint64 milliseconds) { player->Seek(milliseconds); },
          .set_volume = [player](double volume) { player->SetVolume(static_cast<float>(volume)); },
          .raise =
              [player] {
                QWidget* window = player->window();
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
  const auto show_mode = [service, unlooped](PlayMode mode) {
    if (LoopOf(mode) == MprisLoop::None) *unlooped = mode;
    service->SetLoop(LoopOf(mode));
    service->SetShuffle(mode == PlayMode::Shuffle);
  };
  show_mode(player->Mode());
  QObject::connect(player, &PlayerWidget::SongChanged, service, [service, player] {
    service->SetSong(player->Url(), player->Title(), player->Singer());
  });
  QObject::connect(player, &PlayerWidget::StateChanged, service, &MprisService::SetStatus);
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
  QObject::connect(player, &PlayerWidget::ModeChanged, service, show_mode);

  QString desktop_entry = QGuiApplication::desktopFileName();
  if (desktop_entry.isEmpty()) desktop_entry = QStringLiteral("qzmusic");
  if (service->Publish(QStringLiteral("qzmusic"), QStringLiteral("QQ空间音乐"), desktop_entry)) {
    return true;
  }
  delete service;
  return false;
}
