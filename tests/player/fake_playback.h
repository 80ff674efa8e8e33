#pragma once
// A stand-in for the media module: its playbacks play nothing, and a test reports for them what
// a pipeline would, when the case needs it, even after the widget let the playback go.

#include <QPointer>
#include <QUrl>
#include <vector>

#include "host/player/media_engine.h"

struct FakeOpening {
  QUrl address;
  MediaEvents events;          // the widget's, kept after the playback is gone
  QPointer<QObject> playback;  // null once the widget dropped it
  QUrl following;              // as last set, and its token
  quint64 following_token = 0;
  bool position_shown = false;  // as last set
};

// An OpenMediaEntry: a playback named "mediaPlayback", a child of `owner`.
MediaPlayback* OpenFakeMedia(QObject* owner, const QUrl& address, const QString& title,
                             const QString& singer, float gain, bool muted, MediaEvents events);

// Every playback OpenFakeMedia made, oldest first; a plain function pointer leaves no other
// place to keep them.
std::vector<FakeOpening>& FakeOpenings();

// A copy of what the `index`th playback reports through, safe to call while the widget opens
// further playbacks.
MediaEvents FakeEvents(std::size_t index);
