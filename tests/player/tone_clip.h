#pragma once
// Song files for the player's tests, made from one tone by GStreamer's own encoders.

#include <QString>

// Encodes `seconds` of a tone at `rate` and `channels` through `chain` (from raw audio to the
// file's bytes, "lamemp3enc ! xingmux" say) into `file`, with gst-launch-1.0 in a process of its
// own: what an encoder leaves alive (libav's muxers keep themselves) is not the test's to answer
// for at its leak check. What went wrong; empty when nothing did.
QString EncodeTone(const QString& chain, int rate, int channels, int seconds, const QString& file);
