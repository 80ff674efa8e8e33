/*
 * Passes window events on to the extraction, playback and row menu code, and keeps no state beyond
 * the prompt text.
 */
#include "shell/shell_handlers.h"

#include "actions/row_actions.h"
#include "extraction/extraction.h"
#include "host/text/gbk.h"
#include "playback/playback.h"

void OnWindowCreated(RuntimeServices& host) {
  static const Text prompt = GbkFromUtf8("[提示]:请输入要提取的QQ号码... ");
  host.SetMessage(prompt);
}

void OnQqBoxKeyDown(RuntimeServices& host, int key_code) {
  if (key_code == kEnterKeyCode) StartExtraction(host);
}

bool OnSongListKeyDown(RuntimeServices& host, int key_code, bool shift_only) {
  if (key_code == kEnterKeyCode) {
    OnSongListDoubleClicked(host);
    return true;
  }
  // F10 without Shift, or with a further modifier, falls through to false and stays with the list.
  if (key_code == kMenuKeyCode || (key_code == kF10KeyCode && shift_only)) {
    ShowRowMenu(host);
    return true;
  }
  return false;
}
