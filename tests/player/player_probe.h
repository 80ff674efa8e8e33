#pragma once
// What the player tests read off 播放器1: its controls by name, and its live playback, whose
// properties are what its pipeline last reported (media_engine.h).

#include <QLabel>
#include <QString>
#include <QToolButton>

#include "host/player/player_widget.h"

// The widget's live playback; a replaced one is no longer its child.
inline QObject* PlaybackOf(const PlayerWidget& widget) {
  return widget.findChild<QObject*>(QStringLiteral("mediaPlayback"), Qt::FindDirectChildrenOnly);
}

inline QString PipelineState(const PlayerWidget& widget) {
  const QObject* playback = PlaybackOf(widget);
  return playback != nullptr ? playback->property("state").toString() : QString();
}

inline qint64 PipelinePosition(const PlayerWidget& widget) {
  const QObject* playback = PlaybackOf(widget);
  return playback != nullptr ? playback->property("position").toLongLong() : -1;
}

inline bool IsPlayingAndAdvancing(const PlayerWidget& widget) {
  return PipelineState(widget) == QStringLiteral("playing") && PipelinePosition(widget) > 0;
}

inline QString TimeText(const PlayerWidget& widget) {
  return widget.findChild<QLabel*>(QStringLiteral("time"))->text();
}

inline QToolButton* Button(const PlayerWidget& widget, const char* name) {
  return widget.findChild<QToolButton*>(QString::fromLatin1(name));
}
