#include "shell/shell_handlers.h"

#include "extraction/extraction.h"
#include "host/text/gbk.h"

void OnWindowCreated(RuntimeServices& host) {
  static const Text prompt = GbkFromUtf8("[提示]:请输入要提取的QQ号码... ");
  host.SetMessage(prompt);
}

void OnQqBoxKeyDown(RuntimeServices& host, int key_code) {
  if (key_code == kEnterKeyCode) StartExtraction(host);
}
