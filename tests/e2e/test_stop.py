import signal
import socket
import time
import unittest

from harness import WAIT, Connection, request_bytes, start_server, static_file

SCRIPT = "/js/htmx.min.js"
DRAIN_DEADLINE = 10.0  # seconds the server lets answers in progress run


class SlowReader(Connection):
    """A client with a small receive buffer that takes the answer in small bites."""

    def __init__(self, port, bite=16384, pause=0.005):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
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
        conn.send(request_bytes("GET", SCRIPT) * count)
        # The server is busy writing once its send buffer is full.
        self.srv.wait_log(lambda l: l.text.startswith(f"request method=GET path={SCRIPT} "),
                          what="script request line")
        time.sleep(0.2)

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
        cases = [  # version, extra header lines, the Connection field of the answer
            ("HTTP/1.1", "", "close"),
            ("HTTP/1.0", "Connection: keep-alive\r\n", None),
        ]
        robots = static_file("robots.txt")
        conns = [Connection(self.srv.port) for _ in cases]
        for c in conns:
            self.addCleanup(c.close)
        for c, (version, extra, _) in zip(conns, cases):
            c.send(f"GET /robots.txt {version}\r\nHost: x\r\n{extra}".encode())
        time.sleep(0.2)
        self.signal()
        self.assert_refusing()
        for c, (version, _, connection) in zip(conns, cases):
            with self.subTest(version=version):
                c.send(b"\r\n")
                a = c.read_response()
                self.assertEqual((a.status, a.body), (200, robots))
                self.assertEqual(a.all("Connection"), [connection] if connection else [])
                self.assertTrue(c.closed_by_server())
        self.assert_stopped(drained=2, cut=0)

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
