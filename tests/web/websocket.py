"""The little of RFC 6455 that the page's tests need: a client (for the
browser's DevTools) and a server (the serial bridge), binary and text
frames, no extensions."""

import base64
import hashlib
import os
import socket
import struct

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
TEXT, BINARY, CLOSE, PING, PONG = 0x1, 0x2, 0x8, 0x9, 0xA


class Closed(Exception):
    pass


def _read_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise Closed()
        data += chunk
    return bytes(data)


def _read_head(sock):
    head = bytearray()
    while not head.endswith(b"\r\n\r\n"):
        chunk = sock.recv(1)
        if not chunk:
            raise Closed()
        head += chunk
    lines = head.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
    return lines[0], fields


class Connection:
    def __init__(self, sock, masked):
        self.sock = sock
        self.masked = masked  # clients mask what they send

    def send(self, payload, opcode=None):
        if isinstance(payload, str):
            payload, opcode = payload.encode(), opcode or TEXT
        opcode = opcode or BINARY
        header = bytearray([0x80 | opcode])
        mask_bit = 0x80 if self.masked else 0
        length = len(payload)
        if length < 126:
            header.append(mask_bit | length)
        elif length < 1 << 16:
            header += bytes([mask_bit | 126]) + struct.pack("!H", length)
        else:
            header += bytes([mask_bit | 127]) + struct.pack("!Q", length)
        if self.masked:
            key = os.urandom(4)
            payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
            header += key
        self.sock.sendall(bytes(header) + payload)

    def receive(self):
        """One whole message: (opcode, payload). Pings are answered."""
        message, first_opcode = bytearray(), None
        while True:
            b0, b1 = _read_exactly(self.sock, 2)
            opcode, length = b0 & 0x0F, b1 & 0x7F
            if length == 126:
                (length,) = struct.unpack("!H", _read_exactly(self.sock, 2))
            elif length == 127:
                (length,) = struct.unpack("!Q", _read_exactly(self.sock, 8))
            key = _read_exactly(self.sock, 4) if b1 & 0x80 else None
            payload = _read_exactly(self.sock, length)
            if key:
                payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
            if opcode == CLOSE:
                raise Closed()
            if opcode == PING:
                self.send(payload, PONG)
                continue
            if opcode == PONG:
                continue
            if opcode != 0:
                first_opcode = opcode
            message += payload
            if b0 & 0x80:
                return first_opcode, bytes(message)

    def close(self):
        # Shut down first: a receive waiting in another thread holds the
        # socket open past a plain close, and the peer would never know.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def connect(host, port, path):
    sock = socket.create_connection((host, port))
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(
        (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
         f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n").encode())
    status, _ = _read_head(sock)
    if " 101 " not in status:
        raise Closed(status)
    return Connection(sock, masked=True)


def accept(sock):
    """Completes a server-side handshake on an accepted socket."""
    _, fields = _read_head(sock)
    digest = hashlib.sha1(fields["sec-websocket-key"].encode() + GUID).digest()
    sock.sendall(
        ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         f"Sec-WebSocket-Accept: {base64.b64encode(digest).decode()}\r\n\r\n").encode())
    return Connection(sock, masked=False)
