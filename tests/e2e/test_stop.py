import re
import signal
import socket
import time
import unittest

from harness import (WAIT, Connection, document, link_orders, request_bytes, start_server,
                     static_file)

SCRIPT = "/js/htmx.min.js"
DRAIN_DEADLINE = 10.0  # seconds the server lets answers in progress run
DATE_FIELD = re.compile(
    rb"\r\nDate: [A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT")


class SlowReader(Connection):
    """A client with a small receive buffer that takes the answer in small bites."""

    def __init__(self, port, bite=16384, pause=0.005):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # Before the connect: shrunk later, the buffer leaves the kernel's
        # sender with a window it has already seen larger, and loopback TCP
        # then crawls at about 40 KB/s, whatever the server does.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.settimeout(WAIT)
        self.sock.connect(("127.0.0.1", port))
        self.buf = b""
        self.bite, self.pause = bite, pause

    def _fill(self):
        time.sleep(self.pause)
        chunk = self.sock.recv(self.bite)
        if not chunk:
            raise EOFError("connection closed by the server")
        self.buf += chunk


def undated(head):
    """An answer's head without its one Date field, which must be well formed."""
    out, n = DATE_FIELD.subn(b"", head)
    return out if n == 1 else head


def answers_until_close(conn):
    """Every answer up to the server's close; an answer cut short raises EOFError."""
    answers = []
    while True:
        if not conn.buf:
            try:
                conn._fill()
            except EOFError:
                return answers
        answers.append(conn.read_response())


class StopTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.srv = start_server()
        self.addCleanup(self.srv.stop)

    def tearDown(self):
        faults = [l.raw for l in self.srv.log() if "Sanitizer" in l.raw or "runtime error:" in l.raw]
        self.assertEqual(faults, [])

    def signal(self, sig=signal.SIGTERM):
        self.srv.proc.send_signal(sig)
        return time.monotonic()

    def assert_refusing(self):
        """New connections are refused while the process still runs."""
        deadline = time.monotonic() + WAIT
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.srv.port), timeout=WAIT).close()
            except ConnectionRefusedError:
                break
            except ConnectionResetError:
                pass  # completed by the kernel just as the listening socket closed
            self.assertLess(time.monotonic(), deadline, "still accepting after the signal")
            time.sleep(0.005)
        self.assertIsNone(self.srv.proc.poll(), "the process ended instead of draining")

    def assert_stopped(self, drained, cut):
        self.assertEqual(self.srv.proc.wait(timeout=DRAIN_DEADLINE + WAIT), 0)
        stops = [l for l in self.srv.log() if l.text.startswith("Server stopped")]
        self.assertEqual([(l.ok, l.level, l.text) for l in stops],
                         [(True, "INFO", f"Server stopped drained={drained} cut={cut}")])
        self.assertEqual(self.srv.log()[-1].text, stops[0].text, "the stop line comes last")

    def pipeline_scripts(self, conn, count=150):
        self.pipeline(conn, request_bytes("GET", SCRIPT) * count, SCRIPT)

    def pipeline(self, conn, requests, path):
        conn.send(requests)
        self.srv.wait_log(lambda l: l.text.startswith(f"request method=GET path={path} "),
                          what="request line")
        # Its log stops once the socket buffers are full and the answer in
        # progress waits for the client.
        deadline = time.monotonic() + WAIT
        lines = len(self.srv.log())
        while True:
            time.sleep(0.2)
            before, lines = lines, len(self.srv.log())
            if lines == before:
                break
            self.assertLess(time.monotonic(), deadline, "the server never waited for the client")

    def test_slow_reader_gets_every_byte_of_the_answer_in_progress(self):
        script = static_file("js/htmx.min.js")
        with SlowReader(self.srv.port) as c:
            self.pipeline_scripts(c)
            answers = [c.read_response()]  # well into the stream before the signal
            signalled = self.signal()
            self.assert_refusing()
            answers += answers_until_close(c)
        for a in answers:
            self.assertEqual((a.status, len(a.body)), (200, len(script)))
            self.assertEqual(a.body, script)
        self.assert_stopped(drained=1, cut=0)
        self.assertLess(time.monotonic() - signalled, DRAIN_DEADLINE)

    def test_answer_waiting_for_the_client_at_the_stop_finishes_once_it_reads(self):
        script = static_file("js/htmx.min.js")
        script_head = (b"200 OK\r\nContent-Type: text/javascript; charset=utf-8\r\n"
                       b"Accept-Ranges: bytes\r\nContent-Length: 51250")
        cases = [  # what the answer in progress sends, the requests, each answer's head and bodies
            ("head and script in one sendfile", request_bytes("GET", SCRIPT) * 150, SCRIPT,
             b"HTTP/1.1 " + script_head, {script}),
            ("head, then the script by sendfile",
             request_bytes("GET", SCRIPT, [("Connection", "keep-alive")], "HTTP/1.0") * 150,
             SCRIPT, b"HTTP/1.0 " + script_head + b"\r\nConnection: keep-alive", {script}),
            ("a chunked page", request_bytes("GET", "/de/asdf") * 1500, "/asdf",
             b"HTTP/1.1 200 OK\r\nVary: HX-Request, HX-History-Restore-Request\r\n"
             b"Content-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked",
             link_orders(document("de_asdf.html", "de"))),
        ]
        for name, requests, path, head, bodies in cases:
            with self.subTest(name):
                if self.srv.proc.poll() is not None:
                    self.srv = start_server()
                    self.addCleanup(self.srv.stop)
                with SlowReader(self.srv.port, bite=1 << 20, pause=0) as c:
                    self.pipeline(c, requests, path)
                    signalled = self.signal()
                    self.assert_refusing()
                    time.sleep(0.3)  # still waiting for the client
                    answers = answers_until_close(c)
                self.assertGreater(len(answers), 1)
                self.assertEqual([(undated(a.head), a.body in bodies) for a in answers],
                                 [(head, True)] * len(answers))
                self.assert_stopped(drained=1, cut=0)
                self.assertLess(time.monotonic() - signalled, DRAIN_DEADLINE)

    def test_idle_connections_close_at_once(self):
        with Connection(self.srv.port) as kept, Connection(self.srv.port) as silent:
            kept.send(request_bytes("GET", "/robots.txt"))
            self.assertEqual(kept.read_response().header("Connection"), None)
            signalled = self.signal()
            self.assertTrue(kept.closed_by_server())
            self.assertTrue(silent.closed_by_server())
        self.assert_stopped(drained=0, cut=0)
        self.assertLess(time.monotonic() - signalled, WAIT)

    def test_request_begun_before_the_stop_is_answered_and_closes(self):
        robots = static_file("robots.txt")
        cases = [  # the head's start, the answer's status, body and Connection field
            ("GET /robots.txt HTTP/1.1\r\nHost: x\r\n", 200, robots, "close"),
            ("GET /robots.txt HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n", 200,
             robots, None),
            ("GET /robots.txt HTTP/1.1\r\n", 400,
             b"400 Bad Request: missing required Host header", "close"),
        ]
        conns = [Connection(self.srv.port) for _ in cases]
        for c in conns:
            self.addCleanup(c.close)
        for c, (start, _, _, _) in zip(conns, cases):
            c.send(start.encode())
        time.sleep(0.2)
        self.signal()
        self.assert_refusing()
        for c, (start, status, body, connection) in zip(conns, cases):
            with self.subTest(start=start):
                c.send(b"\r\n")
                a = c.read_response()
                self.assertEqual((a.status, a.body), (status, body))
                self.assertEqual(a.all("Connection"), [connection] if connection else [])
                self.assertTrue(c.closed_by_server())
        self.assert_stopped(drained=len(cases), cut=0)

    def test_deadline_cuts_an_answer_the_client_never_reads(self):
        with Connection(self.srv.port) as c:
            self.pipeline_scripts(c)
            signalled = self.signal(signal.SIGINT)
            self.assert_refusing()
            self.assert_stopped(drained=0, cut=1)
        waited = time.monotonic() - signalled
        self.assertGreater(waited, DRAIN_DEADLINE - 0.5)
        self.assertLess(waited, DRAIN_DEADLINE + WAIT)

    def test_second_signal_ends_the_process_at_once(self):
        for first, second in [(signal.SIGTERM, signal.SIGINT), (signal.SIGINT, signal.SIGTERM)]:
            with self.subTest(first=first.name, second=second.name):
                if self.srv.proc.poll() is not None:
                    self.srv = start_server()
                    self.addCleanup(self.srv.stop)
                with Connection(self.srv.port) as c:
                    self.pipeline_scripts(c)
                    self.signal(first)
                    self.assert_refusing()
                    signalled = self.signal(second)
                    self.assertEqual(self.srv.proc.wait(timeout=WAIT), -second)
                    self.assertLess(time.monotonic() - signalled, 1.0)
                self.assertFalse([l for l in self.srv.log() if l.text.startswith("Server stopped")])


if __name__ == "__main__":
    unittest.main()
