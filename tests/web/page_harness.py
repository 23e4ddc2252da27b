"""What the page's end-to-end tests run: the page's folder on a local HTTP
server, the virtual instrument, a WebSocket bridge from the page's serial
stand-in to the instrument's pseudo-terminal, and headless Chromium driven
over the DevTools protocol."""

import functools
import http.server
import json
import os
import pathlib
import queue
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

HERE = pathlib.Path(__file__).resolve().parent


class StaticHost:
    """The page's folder on 127.0.0.1. isolating: the host sends the
    cross-origin isolation headers itself; otherwise the page's service worker
    must add them."""

    def __init__(self, folder, isolating=True):
        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", ".js": "text/javascript",
                              ".webmanifest": "application/manifest+json"}

            def end_headers(self):
                if isolating:
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                    self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=str(folder))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Instrument:
    """dualmaster-instrument on a pseudo-terminal; its log read as it comes."""

    def __init__(self, program, *arguments):
        self.process = subprocess.Popen(
            [program, "--no-link", *arguments], stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.changed = threading.Condition()
        for line in self.process.stdout:
            if line.startswith("pty: "):
                self.pty = line[5:].strip()
                break
        else:
            raise RuntimeError("the instrument printed no pseudo-terminal")
        threading.Thread(target=self._read_log, daemon=True).start()

    def _read_log(self):
        for line in self.process.stderr:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def log(self):
        with self.changed:
            return "\n".join(self.lines)

    def wait_for_log(self, text, timeout=20):
        with self.changed:
            return self.changed.wait_for(lambda: any(text in line for line in self.lines), timeout)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()
        self.process.stderr.close()


class SerialBridge:
    """A WebSocket on 127.0.0.1 whose connections are the page's opens of one
    port: the first message is the open's options, then bytes both ways."""

    def __init__(self, pty):
        self.pty = pty
        self.opens = []  # the options of each open, in order
        self.written = bytearray()  # every byte the page wrote, all opens together
        self.changed = threading.Condition()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"ws://127.0.0.1:{self.listener.getsockname()[1]}/"
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._relay, args=(sock,), daemon=True).start()

    def _relay(self, sock):
        connection = websocket.accept(sock)
        try:
            _, options = connection.receive()
        except websocket.Closed:
            return
        self.opens.append(json.loads(options))
        device = os.open(self.pty, os.O_RDWR | os.O_NOCTTY)
        # The reader must stop before the device closes: a read still waiting
        # on this open would take the bytes meant for the page's next open.
        wake_reader, wake_writer = os.pipe()
        stopped = threading.Event()

        def to_page():
            while True:
                ready, _, _ = select.select([device, wake_reader], [], [])
                if wake_reader in ready:
                    break
                try:
                    data = os.read(device, 65536)
                except OSError:
                    break
                if not data:
                    break
                try:
                    connection.send(data, websocket.BINARY)
                except OSError:
                    break
            connection.close()
            stopped.set()

        threading.Thread(target=to_page, daemon=True).start()
        try:
            while True:
                _, data = connection.receive()
                os.write(device, data)
                with self.changed:
                    self.written += data
                    self.changed.notify_all()
        except (websocket.Closed, OSError):
            pass
        os.write(wake_writer, b"x")
        stopped.wait()
        for fd in (device, wake_reader, wake_writer):
            os.close(fd)

    def wait_for_written(self, data, timeout=30):
        with self.changed:
            return self.changed.wait_for(lambda: data in self.written, timeout)

    def stop(self):
        self.listener.close()


class DevTools:
    """One page target of the browser, driven by the DevTools protocol."""

    def __init__(self, url):
        host_port, path = url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.connection = websocket.connect(host, int(port), "/" + path)
        self.next_id = 0
        self.replies = {}
        self.events = queue.Queue()
        self.lock = threading.Lock()
        self.arrived = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        try:
            while True:
                _, data = self.connection.receive()
                message = json.loads(data)
                if "id" in message:
                    with self.arrived:
                        self.replies[message["id"]] = message
                        self.arrived.notify_all()
                else:
                    self.events.put(message)
        except (websocket.Closed, OSError):
            pass

    def call(self, method, timeout=60, **params):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
            self.connection.send(json.dumps({"id": ident, "method": method, "params": params}))
        with self.arrived:
            if not self.arrived.wait_for(lambda: ident in self.replies, timeout):
                raise TimeoutError(method)
            reply = self.replies.pop(ident)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply["result"]

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", timeout=timeout + 5, expression=expression,
                           awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, condition, timeout=30):
        """Waits in the page until the expression holds; whether it did. A
        navigation meanwhile (the page reloading itself) starts the wait again
        in the new document."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                return self._wait_in_document(condition, max(left, 0))
            except RuntimeError as error:
                gone = ("navigated or closed" in str(error) or "context was destroyed" in str(error)
                        or "Cannot find context" in str(error))
                if not gone or left <= 0:
                    raise

    def _wait_in_document(self, condition, timeout):
        return self.evaluate(f"""new Promise((resolve) => {{
            const until = performance.now() + {timeout * 1000};
            const check = () => {{
                let held = false;
                try {{ held = Boolean({condition}); }} catch (e) {{}}
                if (held) resolve(true);
                else if (performance.now() > until) resolve(false);
                else setTimeout(check, 5);
            }};
            check();
        }})""", timeout=timeout)


class Browser:
    """Debian's headless Chromium with a fresh profile."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="dm-web-profile-")
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if program is None:
            raise RuntimeError("no chromium: run scripts/install-deps.sh web")
        arguments = [program, "--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={self.profile}",
                     "--remote-debugging-port=0", "about:blank"]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        # Chromium names its DevTools address on stderr once it listens.
        for line in self.process.stderr:
            if line.startswith("DevTools listening on "):
                browser_url = line.split(" on ", 1)[1].strip()
                break
        else:
            raise RuntimeError("chromium gave no DevTools address")
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()
        host_port = browser_url[len("ws://"):].split("/", 1)[0]
        self.http = f"http://{host_port}"

    def new_page(self):
        request = urllib.request.Request(f"{self.http}/json/new?about:blank", method="PUT")
        with urllib.request.urlopen(request) as reply:
            target = json.load(reply)
        return DevTools(target["webSocketDebuggerUrl"])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


def open_page(devtools, url, bridges):
    """Loads the page with the serial stand-in over the given bridges and
    waits until the window is shown."""
    devtools.call("Page.enable")
    devtools.call("Runtime.enable")
    standin = (HERE / "serial_standin.js").read_text()
    devtools.call("Page.addScriptToEvaluateOnNewDocument",
                  source=f"self.dmTestBridges = {json.dumps(bridges)};\n{standin}")
    devtools.call("Page.navigate", url=url)
    return devtools.wait_until("document.body && document.body.dataset.ready === '1'", 60)
