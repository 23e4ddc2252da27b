"""The page end to end: headless Chromium, the serial stand-in, the virtual
instrument. Run by tests/web/run_page_tests.sh (or CTest's web_page test)."""

import json
import os
import pathlib
import sys
import unittest

import page_harness as harness

WEB_FOLDER = pathlib.Path(os.environ["DM_WEB_FOLDER"])
INSTRUMENT = os.environ["DM_INSTRUMENT"]

CONNECT = "连接"
DISCONNECT = "断开"
CONNECT_FAILED = ("连接失败！                                \r\n\r\n"
                  "1.串口号是否正确？\r\n2.仪表是否处于上电设置状态？")


def control(name):
    return f"document.querySelector('[data-control=\"{name}\"]')"


class PageCase(unittest.TestCase):
    browser = None

    @classmethod
    def setUpClass(cls):
        cls.host = harness.StaticHost(WEB_FOLDER)
        cls.browser = harness.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.host.stop()

    def start(self, *instrument_arguments):
        self.instrument = harness.Instrument(INSTRUMENT, "--setting-window", "0",
                                             *instrument_arguments)
        self.addCleanup(self.instrument.stop)
        self.bridge = harness.SerialBridge(self.instrument.pty)
        self.addCleanup(self.bridge.stop)
        self.page = self.browser.new_page()
        self.addCleanup(self.page.connection.close)
        self.assertTrue(harness.open_page(self.page, self.host.url + "index.html",
                                          [self.bridge.url]), "the window was never shown")
        self.choose_port("COM1")

    # What the user does, as the browser delivers it.
    def click(self, name):
        self.page.evaluate(f"{control(name)}.click()")

    def text(self, name):
        return self.page.evaluate(f"(e => e.value ?? e.textContent)({control(name)})")

    def choose_port(self, ending):
        box = control("串口号组合框")
        self.page.evaluate(f"{box}.dispatchEvent(new MouseEvent('mousedown', {{bubbles: true}}))")
        self.assertTrue(self.page.wait_until("document.querySelector('.list')"))
        self.page.evaluate(f"""[...document.querySelectorAll('.list div')]
            .find(e => e.textContent.endsWith({json.dumps(ending)}))
            .dispatchEvent(new MouseEvent('mousedown', {{bubbles: true}}))""")
        self.assertTrue(self.page.wait_until(f"{box}.textContent.endsWith({json.dumps(ending)})"))

    def press(self, key, code, text=None):
        for kind in ("keyDown", "keyUp"):
            params = {"type": kind, "key": key, "code": code,
                      "windowsVirtualKeyCode": {"Enter": 13, " ": 32}.get(key, 0)}
            if text and kind == "keyDown":
                params["text"] = text
            self.page.call("Input.dispatchKeyEvent", **params)

    def type_into(self, name, text):
        self.page.evaluate(f"(e => {{ e.focus(); e.select(); }})({control(name)})")
        self.page.call("Input.insertText", text=text)

    def wait_connected(self):
        return self.page.wait_until(
            f"{control('连接按钮')}.textContent === {json.dumps(DISCONNECT)}"
            f" && !{control('读取按钮')}.classList.contains('disabled')")

    def message_shown(self):
        return self.page.wait_until("!document.getElementById('modal').hidden")

    def shown_message(self):
        return self.page.evaluate("document.getElementById('message-text').textContent")


class Connect(PageCase):
    def test_connect_shows_the_version_and_the_parameters(self):
        self.start()
        self.click("连接按钮")
        self.assertTrue(self.wait_connected(), self.instrument.log())
        self.assertEqual(self.text("版本号编辑框"), "V1.00")
        self.assertEqual(self.text("COM1波特率组合框"), "9600")
        self.assertEqual(self.text("COM2波特率组合框"), "19200")
        self.assertEqual(self.text("超时时间编辑框"), "1000")
        self.assertEqual(self.text("轮询间隔编辑框"), "200")
        log = self.instrument.log()
        setting = log.find('received "+++@@@AAA=setting\\r\\n": setting mode')
        version = log.find('received "+++@@@AAA=Ver\\r\\n": version')
        query = log.find('received "+++@@@AAA=?\\r\\n": parameters')
        self.assertTrue(0 <= setting < version < query, log)
        self.assertEqual(self.bridge.opens[0],
                         {"baudRate": 9600, "dataBits": 8, "stopBits": 1, "parity": "none",
                          "bufferSize": 65536})
        self.assertTrue(self.page.evaluate("document.getElementById('modal').hidden"))

    def test_a_silent_instrument_fails_the_connect_with_the_message(self):
        self.start("--fault", "silent")
        self.click("连接按钮")
        self.assertTrue(self.message_shown())
        self.assertEqual(self.shown_message(), CONNECT_FAILED)
        self.assertEqual(self.page.evaluate("document.getElementById('message-caption').textContent"),
                         "信息：")
        self.page.evaluate("document.getElementById('message-ok').click()")
        self.assertTrue(self.page.wait_until(
            f"{control('连接按钮')}.textContent === {json.dumps(CONNECT)}"))
        self.assertIn("silent", self.instrument.log())

    def test_ok_to_the_setting_command_fails_the_connect(self):
        self.start("--fault", "ok-to-setting")
        self.click("连接按钮")
        self.assertTrue(self.message_shown())
        self.assertEqual(self.shown_message(), CONNECT_FAILED)
        self.assertEqual(self.text("接收数据文本框"), "OK")
        self.assertNotIn("+++@@@AAA=Ver", self.instrument.log())

    def test_a_hang_up_in_mid_reply_shows_no_more_than_came_and_closes_the_port(self):
        self.start("--fault", "hang-up")
        self.click("连接按钮")
        self.assertTrue(self.wait_connected(), self.instrument.log())
        shown = self.text("接收数据文本框")
        self.assertTrue(shown.startswith("+++@@@AAA=") and
                        "+++@@@AAA=9600,none,19200,even,".startswith(shown), shown)
        self.assertTrue(self.instrument.wait_for_log("hanging up"), self.instrument.log())
        self.assertTrue(self.page.wait_until("ports.every(entry => entry.line === null)"),
                        "the page still holds the line")
        self.assertTrue(self.page.evaluate("document.getElementById('modal').hidden"))

    def test_a_port_plugged_back_keeps_its_number(self):
        self.start()
        status = "document.getElementById('status').textContent"
        self.page.evaluate("dmTestSerial.unplug(0)")
        self.assertTrue(self.page.wait_until(f"{status} === ''"))
        self.page.evaluate(f"dmTestSerial.plugBack({json.dumps(self.bridge.url)}, 0)")
        self.assertTrue(self.page.wait_until(f"{status}.endsWith('(COM1)')"),
                        self.page.evaluate(status))
        self.choose_port("COM1")
        self.click("连接按钮")
        self.assertTrue(self.wait_connected(), self.instrument.log())


class Operations(PageCase):
    def test_write_then_read_back_writes_exactly_once(self):
        self.start()
        self.click("连接按钮")
        self.assertTrue(self.wait_connected(), self.instrument.log())
        self.type_into("超时时间编辑框", "1500")
        self.click("设置按钮")
        self.assertTrue(self.instrument.wait_for_log("values now"), self.instrument.log())
        self.assertTrue(self.wait_connected())
        self.type_into("超时时间编辑框", "999")
        self.click("读取按钮")
        self.assertTrue(self.page.wait_until(f"{control('超时时间编辑框')}.value === '1500'"),
                        self.instrument.log())
        log = self.instrument.log()
        self.assertEqual(log.count("values now"), 1, log)
        self.assertIn("1500", log[log.find("values now"):].splitlines()[0])

    def test_a_free_send_of_40000_characters_goes_out_whole(self):
        self.start()
        self.click("连接按钮")
        self.assertTrue(self.wait_connected(), self.instrument.log())
        text = "".join(str(i % 10) for i in range(40000))
        # As a paste puts it in: the box's whole text at once.
        self.page.evaluate(f"""(e => {{
            e.value = {json.dumps(text)};
            e.dispatchEvent(new InputEvent('input', {{inputType: 'insertFromPaste'}}));
        }})({control('发送数据文本框')})""")
        self.click("发送按钮")
        self.assertTrue(self.bridge.wait_for_written((text + "\r\n").encode()),
                        f"{len(self.bridge.written)} bytes written")

    def test_typing_in_a_number_box_is_filtered_and_clamped(self):
        self.start()
        for typed, shown in (("12a3", "123"), ("99999", "10000")):
            self.type_into("超时时间编辑框", typed[0])
            for character in typed[1:]:
                self.press(character, f"Key{character.upper()}", character)
            self.assertTrue(self.page.wait_until(
                f"{control('超时时间编辑框')}.value === {json.dumps(shown)}"),
                f"{typed}: {self.text('超时时间编辑框')}")


class Keyboard(PageCase):
    def test_enter_clicks_nothing_and_space_clicks(self):
        self.start()
        self.page.evaluate(f"{control('连接按钮')}.focus()")
        self.press("Enter", "Enter", "\r")
        # The engine takes the page's events in order: once the list it was
        # asked for next is down, a click by the Enter would have begun the
        # connect ("连接中").
        box = control("串口号组合框")
        self.page.evaluate(f"{box}.dispatchEvent(new MouseEvent('mousedown', {{bubbles: true}}))")
        self.assertTrue(self.page.wait_until("document.querySelector('.list')"))
        self.assertEqual(self.text("连接按钮"), CONNECT)
        self.page.evaluate(f"{box}.dispatchEvent(new MouseEvent('mousedown', {{bubbles: true}}))")
        self.page.evaluate(f"{control('连接按钮')}.focus()")
        self.press(" ", "Space", " ")
        self.assertTrue(self.wait_connected(), self.instrument.log())
        self.assertEqual(self.instrument.log().count("setting mode"), 1, self.instrument.log())

    def test_tab_goes_through_the_window_in_its_order(self):
        self.start()
        self.page.evaluate(f"{control('串口号组合框')}.focus()")
        order = []
        for _ in range(4):
            self.press("Tab", "Tab")
            order.append(self.page.evaluate("document.activeElement.closest('[data-control]')"
                                            "?.dataset.control"))
        self.assertEqual(order, ["连接按钮", "COM1波特率组合框", "COM1校验位组合框",
                                 "COM2波特率组合框"])


class Layout(PageCase):
    def test_each_control_lies_at_its_rectangle(self):
        self.start()
        boxes = self.page.evaluate("""(() => {
            const origin = document.getElementById('window').getBoundingClientRect();
            return [...dmPage.controls.values()].filter(c => c.element.offsetParent !== null)
              .map(c => {
                const box = c.element.getBoundingClientRect();
                let x = c.layout.x, y = c.layout.y, parent = c.layout.parent;
                while (parent !== null) {
                  const frame = dmPage.controls.get(parent).layout;
                  x += frame.x; y += frame.y; parent = frame.parent;
                }
                return {name: c.layout.name, want: [x, y, c.layout.width, c.layout.height],
                        got: [box.left - origin.left, box.top - origin.top, box.width, box.height]};
              });
        })()""")
        self.assertGreater(len(boxes), 20)
        for box in boxes:
            self.assertEqual(box["got"], box["want"], box["name"])


class PlainHost(unittest.TestCase):
    """A static host that sends no isolation headers: the page's service
    worker adds them after one reload, and serves the page offline."""

    def test_starts_on_a_plain_host_and_again_offline(self):
        browser = harness.Browser()
        self.addCleanup(browser.stop)
        host = harness.StaticHost(WEB_FOLDER, isolating=False)
        page = browser.new_page()
        self.addCleanup(page.connection.close)
        self.assertTrue(harness.open_page(page, host.url + "index.html", []),
                        page.evaluate("document.getElementById('status').textContent"))
        self.assertTrue(page.evaluate("self.crossOriginIsolated"))
        self.assertTrue(page.evaluate("navigator.serviceWorker.controller !== null"))
        host.stop()
        page.call("Page.reload")
        self.assertTrue(page.wait_until("document.body && document.body.dataset.ready === '1'"),
                        "the window was not shown offline")
        self.assertEqual(page.evaluate(f"{control('连接按钮')}.textContent"), CONNECT)


if __name__ == "__main__":
    unittest.main(verbosity=2)
