#!/usr/bin/env python3
"""Opens N keep-alive connections to a server on loopback and leaves them idle.

  idle_conns.py PORT N [--path /de/] [--hold SECONDS]

Each connection sends one GET and reads its whole answer, then stays open
without a word. With all of them in place it prints "READY <open> <failed>"
and holds them until --hold (30 s at most) runs out or SIGTERM comes, then
closes them and exits. For reading a server's memory per idle connection.
"""
import argparse
import resource
import selectors
import signal
import socket
import time


def answer_done(buf):
    """Whether buf holds one whole answer, framed by length or by chunks."""
    end = buf.find(b"\r\n\r\n")
    if end < 0:
        return False
    body = buf[end + 4:]
    for line in buf[:end].decode("latin-1").lower().split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.strip() == "content-length":
            return len(body) >= int(value)
        if name.strip() == "transfer-encoding" and "chunked" in value:
            return body.endswith(b"0\r\n\r\n")
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("n", type=int)
    ap.add_argument("--path", default="/de/")
    ap.add_argument("--hold", type=float, default=30.0)
    a = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = a.n + 64
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want if hard == resource.RLIM_INFINITY else min(want, hard), hard))
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))

    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (a.path, a.port)).encode()
    sel = selectors.DefaultSelector()
    conns, failed = [], 0
    for start in range(0, a.n, 200):  # in batches, within the listen backlog
        batch = {}
        for _ in range(min(200, a.n - start)):
            s = socket.socket()
            try:
                s.settimeout(5)
                s.connect(("127.0.0.1", a.port))
                s.sendall(request)
                s.setblocking(False)
            except OSError:
                s.close()
                failed += 1
                continue
            batch[s] = bytearray()
            sel.register(s, selectors.EVENT_READ)
        deadline = time.monotonic() + 10
        while batch and time.monotonic() < deadline:
            for key, _ in sel.select(timeout=1):
                s = key.fileobj
                try:
                    chunk = s.recv(65536)
                except OSError:
                    chunk = b""
                if chunk:
                    batch[s] += chunk
                if not chunk or answer_done(bytes(batch[s])):
                    sel.unregister(s)
                    if chunk:
                        conns.append(s)
                    else:
                        s.close()
                        failed += 1
                    del batch[s]
        for s in batch:
            sel.unregister(s)
            s.close()
            failed += 1
    print("READY %d %d" % (len(conns), failed), flush=True)
    end = time.monotonic() + min(a.hold, 30.0)
    while not stop and time.monotonic() < end:
        time.sleep(0.1)
    for s in conns:
        s.close()


if __name__ == "__main__":
    main()
