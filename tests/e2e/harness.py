"""Starts the quillfern binary and talks raw HTTP to it over loopback."""

import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STATIC = os.path.join(REPO, "web", "static")
TESTDATA = os.path.join(REPO, "web", "testdata")

WAIT = 5.0  # seconds to wait for a line, an answer or a close

LOG_LINE = re.compile(
    r"^(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (?:(DEBUG|INFO|WARN|ERROR) )?(.*)$")
# The localized file server's listing of the tree's root.
LISTING = (b'<!doctype html>\n<meta name="viewport" content="width=device-width">\n<pre>\n'
           b'<a href="css/">css/</a>\n<a href="favicon.png">favicon.png</a>\n'
           b'<a href="fonts/">fonts/</a>\n<a href="js/">js/</a>\n'
           b'<a href="robots.txt">robots.txt</a>\n</pre>\n')
# Compact duration notation: 850ns, 12.5µs, 1.234567ms, 2.5s, 1m30s, 1h0m0s.
DURATION = r"(?:0s|(?:\d+h)?(?:\d+m)?\d+(?:\.\d+)?(?:ns|µs|ms|s))"


def binary():
    path = os.environ.get("QUILLFERN_BIN")
    if not path:
        raise RuntimeError("QUILLFERN_BIN must name the quillfern executable")
    return path


def static_file(rel):
    with open(os.path.join(STATIC, rel), "rb") as f:
        return f.read()


def fixture(name):
    with open(os.path.join(TESTDATA, name), "rb") as f:
        return f.read()


LANGUAGE_LINKS = re.compile(
    rb'(<nav class="flex gap-2 p-2">)(<a [^>]*>de</a>)(<a [^>]*>en</a>)(</nav>)')


def document(name, lang):
    """A page fixture rendered for another language."""
    return fixture(name).replace(b'<html lang="de">', f'<html lang="{lang}">'.encode(), 1)


def link_orders(doc):
    """The document with its two language links in either order."""
    m = LANGUAGE_LINKS.search(doc)
    if not m:
        raise AssertionError("fixture without language links")
    return {doc, doc[:m.start(2)] + m.group(3) + m.group(2) + doc[m.end(3):]}


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("", port))
        except OSError:
            return False
        return True


class LogLine:
    def __init__(self, raw):
        self.raw = raw
        m = LOG_LINE.match(raw)
        self.ok = m is not None
        self.time, self.level, self.text = m.groups() if m else (None, None, raw)

    def __repr__(self):
        return repr(self.raw)


class Server:
    """One quillfern process with its stdout and stderr captured in files."""

    def __init__(self, port_value, port=None, preexec_fn=None):
        self.port_value = port_value  # None: PORT unset
        self.port = port
        self.dir = tempfile.TemporaryDirectory(prefix="quillfern-e2e-")
        self.stdout_path = os.path.join(self.dir.name, "stdout")
        self.stderr_path = os.path.join(self.dir.name, "stderr")
        env = dict(os.environ)
        env.pop("PORT", None)
        if port_value is not None:
            env["PORT"] = port_value
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([binary()], env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, preexec_fn=preexec_fn)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.dir.cleanup()

    def wait_exit(self):
        return self.proc.wait(timeout=WAIT)

    def log(self):
        with open(self.stderr_path, "rb") as f:
            data = f.read()
        # Only whole lines: a line still being written is left for the next read.
        return [LogLine(l.decode("utf-8", "replace")) for l in data.split(b"\n")[:-1]]

    def stdout_lines(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().split(b"\n")[:-1]

    def wait_log(self, pred, since=0, what="a log line"):
        """Index of the first log line from `since` on that satisfies pred."""
        deadline = time.monotonic() + WAIT
        while True:
            lines = self.log()
            for i in range(since, len(lines)):
                if pred(lines[i]):
                    return i
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} after line {since}; log: {lines[since:]}")
            time.sleep(0.002)

    def wait_stdout(self, count):
        deadline = time.monotonic() + WAIT
        while True:
            lines = self.stdout_lines()
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.002)

    def wait_accepting(self):
        deadline = time.monotonic() + WAIT
        while True:
            if self.proc.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=WAIT).close()
                return True
            except OSError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"server not accepting on {self.port}: {self.log()}")
                time.sleep(0.005)

    def owns_port(self):
        """Whether this process, not another one that took the port first, answers on it."""
        try:
            with Connection(self.port) as c:
                c.send(request_bytes("PROBE", "/robots.txt"))
                c.read_response()
            self.wait_log(lambda l: l.text.startswith("request method=PROBE "), what="probe")
            return self.proc.poll() is None
        except (OSError, EOFError, AssertionError):
            return False


def start_server():
    """A server on a free port, accepting. Retries when the port was taken meanwhile."""
    for _ in range(5):
        port = free_port()
        srv = Server(str(port), port)
        if srv.wait_accepting() and srv.owns_port():
            return srv
        srv.stop()
    raise AssertionError("could not start the server on a free port")


class Response:
    def __init__(self, version, status, reason, headers, body, chunked, head):
        self.version, self.status, self.reason = version, status, reason
        self.headers = headers  # [(name, value)] in order, as sent
        self.body = body
        self.chunked = chunked
        self.head = head  # status line and header lines, raw

    def header(self, name):
        values = self.all(name)
        return values[0] if values else None

    def all(self, name):
        return [v for k, v in self.headers if k.lower() == name.lower()]

    def names(self):
        return [k.lower() for k, _ in self.headers]

    def __repr__(self):
        return f"<{self.status} {self.headers} {self.body[:200]!r}>"


class Connection:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.buf = b""

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        self.sock.sendall(data)

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise EOFError("connection closed by the server")
        self.buf += chunk

    def _until(self, delim):
        while delim not in self.buf:
            self._fill()
        i = self.buf.index(delim)
        out, self.buf = self.buf[:i], self.buf[i + len(delim):]
        return out

    def _exact(self, n):
        while len(self.buf) < n:
            self._fill()
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_to_close(self):
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                out, self.buf = self.buf, b""
                return out
            self.buf += chunk

    def closed_by_server(self):
        """True when the server ends the connection with nothing more to read."""
        try:
            return self.read_to_close() == b""
        except (ConnectionResetError, socket.timeout):
            return False

    def read_response(self, method="GET"):
        head = self._until(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        version, status, reason = (lines[0].decode("latin-1").split(" ", 2) + [""])[:3]
        headers = []
        for line in lines[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers.append((name, value.strip(" \t")))
        resp = Response(version, int(status), reason, headers, b"", False, head)
        if method == "HEAD" or resp.status in (204, 304) or 100 <= resp.status < 200:
            return resp
        if "chunked" in (resp.header("Transfer-Encoding") or "").lower():
            resp.chunked = True
            body = b""
            while True:
                size = int(self._until(b"\r\n").split(b";")[0], 16)
                if size == 0:
                    while self._until(b"\r\n"):
                        pass
                    break
                body += self._exact(size)
                if self._until(b"\r\n") != b"":
                    raise AssertionError("chunk not followed by CRLF")
            resp.body = body
        elif resp.header("Content-Length") is not None:
            resp.body = self._exact(int(resp.header("Content-Length")))
        else:
            resp.body = self.read_to_close()
        return resp


def request_bytes(method, target, headers=(), version="HTTP/1.1", body=b"", host=True):
    out = f"{method} {target} {version}\r\n"
    if host:
        out += "Host: 127.0.0.1\r\n"
    for name, value in headers:
        out += f"{name}: {value}\r\n"
    if body:
        out += f"Content-Length: {len(body)}\r\n"
    return out.encode("latin-1") + b"\r\n" + body


class ServerTestCase(unittest.TestCase):
    """One server for the whole test class."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.server = start_server()
        cls.server.wait_log(lambda l: l.text.startswith("Server started"), what="start line")

    @classmethod
    def tearDownClass(cls):
        alive = cls.server.proc.poll() is None
        faults = [l.raw for l in cls.server.log()
                  if "Sanitizer" in l.raw or "runtime error:" in l.raw]
        log_tail = [l.raw for l in cls.server.log()[-20:]]
        cls.server.stop()
        # Nothing a request does may end the process or trip a sanitizer.
        if not alive or faults:
            raise AssertionError(f"server died or faulted: {faults or log_tail}")

    def mark(self):
        """Where the lines of the requests made from now on begin."""
        return self.after_every_worker("MARK", len(self.server.log()))

    def after_every_worker(self, method, since):
        """Index after the last line of one request per worker, made with
        `method` one after another. A worker writes its lines at the end of
        its loop's turn, a moment after the answers went out, so a line of
        an earlier request may still be on its way; the server hands new
        connections to its workers in turn, and each worker writes its lines
        in order, so once every worker has logged one of these, every line
        of an earlier request is in the log."""
        workers = len(os.sched_getaffinity(self.server.proc.pid))
        for _ in range(workers):
            self.assertEqual(self.request(method, "/robots.txt").status, 200)
        prefix = f"request method={method} "
        end = since
        for _ in range(workers):
            end = self.server.wait_log(lambda l: l.text.startswith(prefix), end,
                                       f"{method} line") + 1
        return end

    def stdout_mark(self):
        """Where the standard-output lines of the requests made from now on begin."""
        self.mark()
        return len(self.server.stdout_lines())

    def exchange(self, raw, method="GET"):
        with Connection(self.server.port) as c:
            c.send(raw)
            return c.read_response(method)

    def request(self, method, target, headers=(), **kw):
        return self.exchange(request_bytes(method, target, headers, **kw), method)

    def request_lines(self, since):
        return [l for l in self.server.log()[since:] if l.text.startswith("request ")]

    def assert_request_logged(self, since, method, path):
        """Exactly one "request" line since `since`, for method and path (as logged)."""
        want = re.compile(
            rf"request method={re.escape(method)} path={re.escape(path)} duration={DURATION}")
        self.server.wait_log(lambda l: l.level == "INFO" and want.fullmatch(l.text), since,
                             f"request line for {method} {path}")
        self.assertEqual(len(self._lines_before_sentinel(since)), 1,
                         f"one request line for {method} {path}")

    def assert_nothing_logged(self, since):
        self.assertEqual(self._lines_before_sentinel(since), [])

    def _lines_before_sentinel(self, since):
        end = self.after_every_worker("SENTINEL", since)
        return [l for l in self.server.log()[since:end] if l.text.startswith("request ")
                and not l.text.startswith("request method=SENTINEL ")]
