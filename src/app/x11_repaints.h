#pragma once
// On X11, Qt hands a window's repainted pixels to the X server in shared memory (MIT-SHM), and
// before it paints again over pixels handed over that way it waits for an X round trip, so as not
// to write what the server may still be reading. While a song plays this window repaints the same
// few pixels (the seek bar, the time) several times a second, and each of those round trips woke
// two of its threads and the X server: a third of what the shown window cost while playing. Sent
// in the request itself, a small repaint needs no round trip; a repaint of the whole list costs
// the X server a copy more. A user's own QT_XCB_NO_MITSHM stands.
//
// Made before the QApplication, ended right after it: Qt's X connection reads the variable while
// the QApplication is made, and the programs the window starts later (a browser, a file manager)
// do not inherit it.
class RepaintsInTheXRequest {
 public:
  RepaintsInTheXRequest();
  RepaintsInTheXRequest(const RepaintsInTheXRequest&) = delete;
  RepaintsInTheXRequest& operator=(const RepaintsInTheXRequest&) = delete;
  ~RepaintsInTheXRequest();
  void End();

 private:
  bool set_ = false;
};
