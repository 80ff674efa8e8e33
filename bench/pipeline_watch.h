#pragma once
// Prints the media module's own pipeline state ("pipeline S" lines, event_line.h) for a player
// whose playbacks come and go.

#include <QChildEvent>
#include <QDynamicPropertyChangeEvent>
#include <QObject>
#include <QString>

#include "event_line.h"
#include "host/player/player_widget.h"

// Each address's playback is a new child of the player; its properties change without a signal.
class PipelineWatch : public QObject {
 public:
  explicit PipelineWatch(PlayerWidget& player) : player_(player) {
    player.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &player_ && event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (!child->isWidgetType()) child->installEventFilter(this);
    } else if (event->type() == QEvent::DynamicPropertyChange &&
               watched->objectName() == QStringLiteral("mediaPlayback") &&
               static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "state") {
      const QString state = watched->property("state").toString();
      if (state != state_) {
        state_ = state;
        PrintEvent("pipeline", state);
      }
    }
    return false;
  }

 private:
  PlayerWidget& player_;
  QString state_;
};
