#pragma once
// The transport bar's keys, as the desktop's other players have them: Space plays and pauses,
// Ctrl+Left and Ctrl+Right go to the row before and after, Shift+Left and Shift+Right seek.

#include <QKeySequence>
#include <QString>
#include <functional>

class QWidget;

enum class TransportKey { PlayPause, Previous, Next, SeekBack, SeekForward };

inline constexpr qint64 kKeySeekMs = 5000;

QKeySequence KeysOf(TransportKey key);

// "上一首 (Ctrl+Left)": a control's tip with its key, named as the desktop's menus name keys.
QString TipWithKey(const QString& tip, TransportKey key);

// `action` on the key anywhere in `owner`'s window, except where the focus widget takes the key
// itself: a text box, where Space is a space and Ctrl+Left a word back, or a focused button,
// which Space presses.
void OnTransportKey(QWidget* owner, TransportKey key, std::function<void()> action);
