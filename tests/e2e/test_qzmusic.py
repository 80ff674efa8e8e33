"""End-to-end tests of the real qzmusic window under Xvfb, against the local service emulator."""

import os
import sys
import unittest
from urllib.parse import quote_from_bytes

from desktop import PATIENCE, Session, wait_for

BINARY = os.environ.get("QZMUSIC", "qzmusic")

LIST_REQUEST = (b"GET http://qzone-music.qq.com/fcg-bin/fcgi_agent_zhenghe.fcg?UIN=%s"
                b"&TYPE=16&PAGE_START=1&PAGE_END=10000&SELECT_FLAG=1 HTTP/1.1")
SEARCH_REQUEST = (b"GET http://music.soso.com/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w=%s"
                  b" HTTP/1.1")
CLIP = b"GET http://music.demo.invalid/clips/%s HTTP/1.1"

# Where the client area puts things: the number box and the first row of the list.
QQ_BOX = (100, 20)
FIRST_ROW = (150, 65)
TITLE_HEADER = (90, 47)


# The row menu's commands, counted as the keyboard steps through them.
PLAY, DOWNLOAD, SEARCH, COPY_ALL, EXPORT = 1, 2, 3, 8, 10  # 下一首播放 is 9


def search_w(title, singer):
    return quote_from_bytes((title + " " + singer).encode("gbk"), safe="").encode()


class QzMusic(unittest.TestCase):
    def setUp(self):
        self.session = Session(BINARY)
        self.app = self.session.app
        self.emulator = self.session.emulator
        self.addCleanup(self.session.close)

    def fetch(self, number):
        self.app.focus(self.app.window)
        self.app.click(*QQ_BOX)
        self.app.keys("ctrl+a")
        self.app.type(number)
        self.app.keys("Return")
        self.emulator.wait_for_request(LIST_REQUEST % number.encode("gbk").replace(b" ", b"%20"))

    def select_row(self, k):
        """Row k (from 1), by the keyboard so that no row height is assumed."""
        self.app.click(*FIRST_ROW)
        if k > 1:
            self.app.keys(*["Down"] * (k - 1))

    def copy_all_of_selected_row(self, menu_timeout=PATIENCE):
        """The row's copy-all record, or b"" when no row is selected."""
        menu = []
        try:
            confirmation = self.app.new_window(
                lambda: menu.append(self.app.choose_from_row_menu(COPY_ALL, timeout=menu_timeout)),
                besides=menu, timeout=menu_timeout)
        except AssertionError:
            return b""
        self.app.answer_box(confirmation, "")
        return self.app.clipboard()

    def wait_for_row(self, k, singer):
        """Waits until row k shows `singer`'s song, reading it through the clipboard; leaves the
        row selected and gives its record. The rows arrive after the request, in batches."""
        def shown():
            self.select_row(k)
            record = self.copy_all_of_selected_row(menu_timeout=1).decode("utf-8")
            return record if record.startswith("歌手:" + singer + "\r\n") else None
        return wait_for(shown, "row %d with %s" % (k, singer))

    def test_enter_fetches_the_typed_number_and_fills_the_list(self):
        self.fetch("10001")
        record = self.wait_for_row(1, "林小雨")
        self.assertEqual(
            record,
            "歌手:林小雨\r\n歌名:月光下的歌\r\n地址:http://music.demo.invalid/clips/moonlight.wav"
            "\r\n备注:今晚的月亮很圆，送给晚归的你")

        # The box text goes out as typed, a blank and an ampersand included.
        self.fetch("10001 &x")

    def test_double_click_plays_and_a_dead_song_is_corrected(self):
        self.fetch("10001")
        self.wait_for_row(5, "周末乐队")
        self.app.click(*FIRST_ROW, double=True)
        self.emulator.wait_for_request(CLIP % b"moonlight.wav")

        self.select_row(5)  # 旧时光: its address is dead
        self.app.choose_from_row_menu(PLAY)
        self.emulator.wait_for_request(CLIP % b"gone.mp3")
        self.app.answer_box(self.app.find_window("提示"), "提示")  # Return answers Yes
        search = SEARCH_REQUEST % search_w("旧时光", "周末乐队")
        self.emulator.wait_for_request(search)
        self.emulator.wait_for_request(CLIP % b"fixed.wav")
        requests = self.emulator.requests()
        self.assertLess(requests.index(search), requests.index(CLIP % b"fixed.wav"))

        # The replacement is in the row now.
        self.select_row(5)
        self.assertIn("地址:http://music.demo.invalid/clips/fixed.wav",
                      self.copy_all_of_selected_row().decode("utf-8"))

    def test_row_menu_searches_and_downloads_through_the_desktop(self):
        self.fetch("10001")
        self.wait_for_row(4, "赵一帆")
        self.app.choose_from_row_menu(SEARCH, key="shift+F10")
        self.app.choose_from_row_menu(DOWNLOAD)
        expected = [
            "http://music.soso.com/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w="
            + search_w("海边的风", "赵一帆").decode(),
            "http://music.demo.invalid/clips/sea-breeze.wav",
        ]
        wait_for(lambda: self.app.browser_opens() == expected, "both opens")

    def test_download_refuses_a_local_file(self):
        self.fetch("10004")
        self.wait_for_row(1, "未知")
        self.app.choose_from_row_menu(DOWNLOAD)
        # The search that follows reaches the browser; the download before it must not have.
        self.app.choose_from_row_menu(SEARCH)
        search = ("http://music.soso.com/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w="
                  + search_w("本地文件", "未知").decode())
        wait_for(lambda: self.app.browser_opens(), "the search")
        self.assertEqual(self.app.browser_opens(), [search])

    def test_find_and_sort_act_on_the_song_shown(self):
        self.fetch("10001")
        self.wait_for_row(6, "无名氏")
        self.app.click(*FIRST_ROW)  # no window manager gives the window back its focus
        self.app.keys("ctrl+f")
        self.app.type("long time")  # in one note only
        self.app.keys("Down")
        record = self.copy_all_of_selected_row().decode("utf-8")
        self.assertTrue(record.startswith("歌手:王晓晨\r\n"), record)

        # Escape shows every row again; a click on 歌名 sorts by pinyin: 春 (chun) comes first,
        # where code points would put 你 first.
        self.app.click(*FIRST_ROW)
        self.app.keys("ctrl+f", "Escape")
        self.app.click(*TITLE_HEADER)
        self.select_row(1)
        self.assertTrue(self.copy_all_of_selected_row().decode("utf-8").startswith("歌手:陈家乐\r\n"))

    def test_export_saves_the_list_through_the_save_dialog(self):
        self.fetch("10001")
        self.wait_for_row(6, "无名氏")
        self.app.click(*FIRST_ROW)
        dialog = self.app.new_window(lambda: self.app.choose_from_row_menu(EXPORT),
                                     title="导出播放列表")
        path = os.path.join(self.session.folder, "list.m3u8")
        self.app.focus(dialog)
        self.app.keys("ctrl+a")
        self.app.type(path)
        self.app.keys("Return")
        # Written whole or not at all: once it is there, it is complete.
        wait_for(lambda: os.path.exists(path), "the playlist")
        with open(path, encoding="utf-8") as playlist:
            lines = playlist.read().splitlines()
        self.assertEqual(lines[:3], ["#EXTM3U", "#EXTINF:-1,林小雨 - 月光下的歌",
                                     "http://music.demo.invalid/clips/moonlight.wav"])
        self.assertEqual(lines[-2:], ["#EXTINF:-1,无名氏 - 坏掉的歌",
                                      "http://music.demo.invalid/clips/broken.mp3"])
        self.assertEqual(len(lines), 1 + 2 * 6)

    def test_closing_while_fetching_ends_at_once(self):
        self.fetch("10009")  # answers only after a minute
        self.app.close_window()
        self.assertEqual(self.app.process.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
