#pragma once
// GStreamer started once for the process, whichever thread asks first, with the choices every
// pipeline of ours shares made before any of them plugs an element.

// False when GStreamer cannot start: nothing can play then.
bool StartGStreamer();
