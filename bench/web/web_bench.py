#!/usr/bin/env python3
"""Figures of the web page: what a browser downloads (gzip), how soon the
window is shown, and how long connect, read and write take in headless
Chromium against the virtual instrument, with the page's main-thread script
time during a connect. Prints figures; asserts nothing.

  bench/web/web_bench.py <web static folder> <dualmaster-instrument> [runs]"""

import gzip
import json
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "web"))
import page_harness as harness  # noqa: E402

CONTROL = "document.querySelector('[data-control=\"{}\"]')"


def gzip_size(path):
    return len(gzip.compress(path.read_bytes(), 9))


def sizes(folder):
    wasm = folder / "dualmaster-engine.wasm"
    scripts = sorted(folder.glob("*.js"))
    wasm_packed = gzip_size(wasm)
    print(f"wasm: {wasm.stat().st_size / 1024:.1f} KB, gzip {wasm_packed / 1024:.1f} KB")
    raw = sum(p.stat().st_size for p in scripts)
    packed = sum(gzip_size(p) for p in scripts)
    print(f"JS ({len(scripts)} files): {raw / 1024:.1f} KB, gzip {packed / 1024:.1f} KB")
    print(f"wasm + JS gzip: {(wasm_packed + packed) / 1024:.1f} KB")


def timed_click(page, button, settled):
    """Milliseconds from the click until `settled` holds, measured in the page
    on each change of the window's elements."""
    return page.evaluate(f"""new Promise((resolve) => {{
        const start = performance.now();
        let seenBusy = false;
        const check = () => {{
            const read = {CONTROL.format('读取按钮')};
            seenBusy = seenBusy || read.classList.contains('disabled');
            if (seenBusy && ({settled})) {{ observer.disconnect(); resolve(performance.now() - start); }}
        }};
        const observer = new MutationObserver(check);
        observer.observe(document.getElementById('window'),
                         {{subtree: true, attributes: true, childList: true, characterData: true}});
        {CONTROL.format(button)}.click();
        check();
    }})""")


def script_ms(page):
    metrics = page.call("Performance.getMetrics")["metrics"]
    return 1000 * next(m["value"] for m in metrics if m["name"] == "ScriptDuration")


def one_run(browser, host, instrument_program):
    instrument = harness.Instrument(instrument_program, "--setting-window", "0")
    bridge = harness.SerialBridge(instrument.pty)
    page = browser.new_page()
    try:
        page.call("Performance.enable")
        if not harness.open_page(page, host.url + "index.html", [bridge.url]):
            raise RuntimeError("the window was not shown")
        ready = page.evaluate("dmPage.readyAt")
        box = CONTROL.format("串口号组合框")
        page.evaluate(f"{box}.dispatchEvent(new MouseEvent('mousedown', {{bubbles: true}}))")
        page.wait_until("document.querySelector('.list')")
        page.evaluate("document.querySelector('.list div').dispatchEvent("
                      "new MouseEvent('mousedown', {bubbles: true}))")
        idle = (f"!{CONTROL.format('读取按钮')}.classList.contains('disabled')"
                f" && {CONTROL.format('连接按钮')}.textContent === '断开'")
        before = script_ms(page)
        connect = timed_click(page, "连接按钮", idle)
        connect_script = script_ms(page) - before
        read = timed_click(page, "读取按钮", idle)
        write = timed_click(page, "设置按钮", idle)
        return ready, connect, read, write, connect_script
    finally:
        page.connection.close()
        bridge.stop()
        instrument.stop()


def main():
    folder = pathlib.Path(sys.argv[1])
    program = sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    sizes(folder)
    host = harness.StaticHost(folder)
    browser = harness.Browser()
    try:
        figures = [one_run(browser, host, program) for _ in range(runs)]
    finally:
        browser.stop()
        host.stop()
    names = ["page ready", "connect", "read", "write", "main-thread script in a connect"]
    for index, name in enumerate(names):
        values = [run[index] for run in figures]
        print(f"{name}: median {statistics.median(values):.1f} ms, "
              f"min {min(values):.1f}, max {max(values):.1f} ({runs} runs)")
    print(json.dumps({name: statistics.median(run[i] for run in figures)
                      for i, name in enumerate(names)}))


if __name__ == "__main__":
    main()
