/*
 * Checks what window creation and key presses set off, by reading the counters and lists of a
 * FakeRuntimeServices. The key tests build a new host for each case, so counts start from zero and
 * no case depends on the one before it.
 */
#include "shell/shell_handlers.h"

#include <gtest/gtest.h>

#include "host/text/gbk.h"
#include "support/fake_runtime_services.h"

namespace {

TEST(OnWindowCreated, WritesTheInputPrompt) {
  FakeRuntimeServices host;
  OnWindowCreated(host);
  EXPECT_EQ(host.messages, std::vector<Text>{GbkFromUtf8("[提示]:请输入要提取的QQ号码... ")});
}

TEST(OnQqBoxKeyDown, EnterExtractsAndOtherKeysDoNothing) {
  struct Case {
    int key_code;
    bool extracts;
  };
  // 13 is the Enter key; 10, the line feed, must not pass for it.
  for (const Case c : {Case{13, true}, Case{65, false}, Case{10, false}}) {
    FakeRuntimeServices host;
    host.qq_box = "10001";
    host.workers = FakeRuntimeServices::Workers::Hold;
    OnQqBoxKeyDown(host, c.key_code);
    EXPECT_EQ(host.workers_started, c.extracts ? 1 : 0) << c.key_code;
  }
}

TEST(OnSongListKeyDown, EnterPlaysTheMenuKeysOpenTheMenuOthersPassOn) {
  struct Case {
    const char* name;
    int key_code;
    bool shift_only;
    // The handler's return value: true when it used the key itself, false when the list is to
    // handle it.
    bool taken;
    size_t plays;
    int menus;
  };
  const Case cases[] = {
      {"Enter plays", kEnterKeyCode, false, true, 1, 0},
      {"Shift+Enter plays too", kEnterKeyCode, true, true, 1, 0},
      {"the menu key opens the menu", kMenuKeyCode, false, true, 0, 1},
      {"Shift+F10 opens the menu", kF10KeyCode, true, true, 0, 1},
      {"F10 alone is the list's", kF10KeyCode, false, false, 0, 0},
      {"another key is the list's", 0, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRuntimeServices host;
    SongRow row;
    // Enter needs a selected row with an address, or there would be no URL to count as a play.
    row[SongColumn::Address] = "http://m/1";
    host.AddRow(row);
    host.selected_row = 0;
    EXPECT_EQ(OnSongListKeyDown(host, c.key_code, c.shift_only), c.taken);
    EXPECT_EQ(host.player_urls.size(), c.plays);
    EXPECT_EQ(host.menu_popups, c.menus);
  }
}

}  // namespace
