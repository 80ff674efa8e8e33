#pragma once
// What a process's first address would otherwise set up while the user waits, beyond the spare
// stream's pipeline and sink: the plugins and element classes that playbin plugs once an address
// plays, GIO's network defaults, and the first run of a playbin.

// Starts GStreamer if need be, loads the HTTP source with the TLS and proxy set-up of its first
// connection, type finding, the parsers and decoders of MP3 and M4A and playbin's audio path, and
// plays a moment of silence as WAV and as MP3 into a fake sink. Blocks for a few hundred
// milliseconds, most of them loading libav: call it from a thread that nothing waits for.
void PreloadMediaElements();
