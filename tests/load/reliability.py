#!/usr/bin/env python3
"""Load and fault runs against the real binary, on loopback only.

    tests/load/reliability.py [--quick] [--search] [BINARY]

BINARY defaults to build/release/cmd/quillfern/quillfern (scripts/run.sh
builds it). Each run is bounded in connections and time and prints its
figures; --quick runs the small sizes that the end-to-end tests use.
--search: for a server with a site: the ordinary client asks the search
(PROBE_SEARCH) rather than for robots.txt, and each run counts the lines of
the server's log that hold its query, which must be none. The end-to-end
modules test_reliability and test_site_search import the runs from here.

Clients bind to their own loopback addresses (127.0.0.2 and up), so that
tens of thousands of connections do not run out of local ports.
"""

import json
import os
import random
import re
import resource
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MiB = 1 << 20
READ_TIMEOUT = 10.0  # the server's read time-out
TICK = os.sysconf("SC_CLK_TCK")


def raise_nofile(want):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    new = min(max(soft, want), hard)
    resource.setrlimit(resource.RLIMIT_NOFILE, (new, hard))
    return new


def free_port():
    """A free port below the kernel's range of local ports, which the runs'
    many client connections use up and leave in TIME_WAIT."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    for _ in range(100):
        port = random.randrange(max(1024, low - 12000), low)
        with socket.socket(socket.AF_INET6) as s:
            try:
                s.bind(("::", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")


class Server:
    """A quillfern process on a free port; its standard error in a file."""

    def __init__(self, binary, nofile=None, cpus=None):
        for _ in range(5):
            try:
                self.start(binary, nofile, cpus)
                return
            except RuntimeError:
                if not any("address already in use" in l for l in self.log()):
                    raise
                self.stop()
        raise RuntimeError("could not start the server on a free port")

    def start(self, binary, nofile, cpus):
        self.port = free_port()
        self.dir = tempfile.TemporaryDirectory(prefix="quillfern-load-")
        self.stderr_path = os.path.join(self.dir.name, "stderr")
        env = dict(os.environ, PORT=str(self.port))

        def limits():
            if cpus:
                os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
            if nofile:
                hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
                resource.setrlimit(resource.RLIMIT_NOFILE, (min(nofile, hard), hard))

        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err,
                                         preexec_fn=limits)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                # A process that failed to start may have been listening a moment.
                time.sleep(0.05)
                if self.proc.poll() is None:
                    break
                raise RuntimeError(f"server did not start: {self.log()[-5:]}")
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"server did not start: {self.log()[-5:]}")
                time.sleep(0.01)

    def alive(self):
        return self.proc.poll() is None

    def rss(self):
        """Resident memory in bytes."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        return 0

    def cpu(self):
        """CPU seconds used so far, user and system."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def log(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\n")[:-1]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.dir.cleanup()


class Source:
    """Loopback source addresses, one per run, so that runs do not share ports."""
    next = 2

    @classmethod
    def take(cls):
        addr = f"127.0.0.{cls.next}"
        cls.next = cls.next % 250 + 2
        return addr


IP_BIND_ADDRESS_NO_PORT = getattr(socket, "IP_BIND_ADDRESS_NO_PORT", 24)


def connect(port, src, nonblocking=False, rcvbuf=None):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    # The port is picked at connect time, and SO_REUSEADDR lets a server that
    # sets it too (this one does) bind a port that a client holds: thousands
    # of clients never keep a server of this run, or of a test beside it,
    # from its port.
    s.setsockopt(socket.IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((src, 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    if nonblocking:
        s.setblocking(False)
    return s


def exchange(port, src, raw, timeout=10):
    """Sends raw on a new connection; the answer until the server closes."""
    with connect(port, src) as s:
        s.settimeout(timeout)
        s.sendall(raw)
        s.shutdown(socket.SHUT_WR)
        out = b""
        while True:
            try:
                d = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not d:
                break
            out += d
        return out


def status_of(answer):
    m = re.match(rb"HTTP/1\.[01] (\d{3}) ", answer)
    return int(m.group(1)) if m else None


GET = b"GET /robots.txt HTTP/1.1\r\nHost: a\r\n\r\n"
GET_CLOSE = b"GET /robots.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"
PROBE = "/robots.txt"
# What the ordinary client asks a site's search, and the word of it that
# no log line may hold.
PROBE_SEARCH = "/de/suche?q=Garten+Fluss&page=1"
PROBE_SEARCH_WORD = "Fluss"


class Prober:
    """An ordinary client in a process of its own (so that the runs' own
    loops do not delay it): a request every `every` seconds on a new
    connection, its answer time noted."""

    def __init__(self, port, every=0.05, target=PROBE):
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--probe",
                                      str(port), Source.take(), str(every), target],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def start(self):
        pass

    def finish(self):
        out, _ = self.proc.communicate("", timeout=30)
        return json.loads(out)


def probe(port, src, every, target=PROBE):
    """The prober's loop: until its standard input closes."""
    get = f"GET {target} HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n".encode()
    times, failures = [], 0
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    while not stop.is_set():
        t0 = time.monotonic()
        try:
            ok = status_of(exchange(port, src, get, timeout=5)) == 200
        except OSError:
            ok = False
        took = time.monotonic() - t0
        if ok:
            times.append(took)
        else:
            failures += 1
        stop.wait(max(0.0, every - took))
    print(json.dumps({"answered": len(times), "failed": failures,
                      "worst_ms": round(max(times, default=0) * 1000, 1),
                      "median_ms": round(statistics.median(times) * 1000, 2) if times else 0}))


def settle_rss(srv, seconds=1.5):
    """The resident memory after `seconds`, sampled to the end."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.1)
    return srv.rss()


def memory_attack(srv, n, head=MiB - 4096, hold=1.0, target=PROBE):
    """n clients each send a request line and just under 1 MiB of fields and
    never end the header; ordinary clients (asking for `target`) are
    answered meanwhile."""
    src = Source.take()
    line = b"X-Pad-%05d: " + b"v" * 8000 + b"\r\n"
    body = b"GET / HTTP/1.1\r\nHost: a\r\n"
    while len(body) + len(line) < head:
        body += line % (len(body) % 100000)
    idle = srv.rss()
    prober = Prober(srv.port, target=target)
    prober.start()
    sel = selectors.DefaultSelector()
    conns, sent, refused, closed, peak = [], {}, 0, 0, idle
    t0 = time.monotonic()
    for _ in range(n):
        s = connect(srv.port, src, nonblocking=True)
        conns.append(s)
        sent[s] = 0
        sel.register(s, selectors.EVENT_WRITE | selectors.EVENT_READ)
    # Pump the heads round-robin until each is sent whole, or refused.
    deadline = t0 + READ_TIMEOUT - 2
    pending = len(conns)
    last_sample = 0.0
    while pending and time.monotonic() < deadline:
        for key, ev in sel.select(timeout=0.1):
            s = key.fileobj
            try:
                if ev & selectors.EVENT_READ:
                    if status_of(s.recv(4096)) == 503:
                        refused += 1
                    closed += 1
                    sel.unregister(s)
                    pending -= sent[s] < len(body)
                    continue
                k = s.send(body[sent[s]:sent[s] + 65536])
                sent[s] += k
                if sent[s] == len(body):
                    sel.modify(s, selectors.EVENT_READ)
                    pending -= 1
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                closed += 1
                sel.unregister(s)
                pending -= sent[s] < len(body)
        now = time.monotonic()
        if now - last_sample > 0.05:
            peak = max(peak, srv.rss())
            last_sample = now
    pumped = time.monotonic() - t0
    # The kernel may take every head into its buffers before the server has
    # read past its budget: the refusals can come while the heads are held.
    for key in list(sel.get_map().values()):
        sel.modify(key.fileobj, selectors.EVENT_READ)
    end = time.monotonic() + hold
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=0.05):
            s = key.fileobj
            try:
                refused += status_of(s.recv(4096)) == 503
            except OSError:
                pass
            closed += 1
            sel.unregister(s)
        peak = max(peak, srv.rss())
    held = n - closed
    for s in conns:
        s.close()
    sel.close()
    after = settle_rss(srv)
    probe = prober.finish()
    return {"connections": n, "head_bytes": len(body), "refused_503": refused,
            "closed_by_server": closed, "held_open": held, "pump_s": round(pumped, 2),
            "idle_rss_mib": round(idle / MiB, 1), "peak_rss_mib": round(peak / MiB, 1),
            "rss_1.5s_after_mib": round(after / MiB, 1), "ordinary": probe,
            "alive": srv.alive()}


def idle_keepalive(srv, n, load_seconds=10):
    """n keep-alive connections, each after one request, held open while wrk
    loads the server on other connections; then each is used once more."""
    src = Source.take()
    before = srv.rss()
    conns = []
    for _ in range(n):
        s = connect(srv.port, src)
        s.sendall(GET)
        conns.append(s)
    answered = sum(1 for s in conns if read_answer(s))
    held_rss = settle_rss(srv, 0.5)
    wrk = run_wrk(srv.port, load_seconds)
    again = 0
    for s in conns:
        try:
            s.sendall(GET)
            again += 1 if read_answer(s) else 0
        except OSError:
            pass
        s.close()
    return {"connections": n, "first_answers": answered, "answers_after_load": again,
            "rss_per_idle_connection_kib": round((held_rss - before) / n / 1024, 1),
            "wrk": wrk, "alive": srv.alive()}


def read_answer(s):
    """One answer of Content-Length framing on a blocking socket."""
    buf = b""
    try:
        while b"\r\n\r\n" not in buf:
            d = s.recv(65536)
            if not d:
                return False
            buf += d
        head, rest = buf.split(b"\r\n\r\n", 1)
        m = re.search(rb"\r\nContent-Length: (\d+)", head)
        need = int(m.group(1)) if m else 0
        while len(rest) < need:
            d = s.recv(65536)
            if not d:
                return False
            rest += d
        return status_of(head + b"\r\n") == 200
    except OSError:
        return False


def run_wrk(port, seconds):
    if not shutil.which("wrk"):
        return {"skipped": "wrk is not installed (scripts/setup.sh --load)"}
    out = subprocess.run(["wrk", "-t2", "-c64", f"-d{seconds}s", "--latency",
                          f"http://127.0.0.2:{port}/robots.txt"],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    figures = {}
    m = re.search(r"(\d+) requests in", out)
    figures["requests"] = int(m.group(1)) if m else 0
    m = re.search(r"Requests/sec:\s+([\d.]+)", out)
    figures["per_s"] = float(m.group(1)) if m else 0
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    figures["non_2xx"] = int(m.group(1)) if m else 0
    m = re.search(r"Socket errors: (.*)", out)
    figures["socket_errors"] = m.group(1).strip() if m else "none"
    m = re.search(r"99%\s+(\S+)", out)
    figures["p99"] = m.group(1) if m else "?"
    return figures


def slow_clients(srv, n):
    """n clients trickle a header a byte a second; each should be cut at the
    read time-out, while ordinary clients are answered promptly."""
    src = Source.take()
    prober = Prober(srv.port, every=0.1)
    prober.start()
    conns = {}
    for _ in range(n):
        s = connect(srv.port, src, nonblocking=True)
        conns[s] = time.monotonic()
    cut = {}
    payload = b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: " + b"a" * 100
    i = 0
    end = time.monotonic() + READ_TIMEOUT + 5
    sel = selectors.DefaultSelector()
    for s in conns:
        sel.register(s, selectors.EVENT_READ)
    while conns.keys() - cut.keys() and time.monotonic() < end:
        for s in conns.keys() - cut.keys():
            try:
                s.send(payload[i:i + 1])
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                cut.setdefault(s, time.monotonic() - conns[s])
        i += 1
        tick_end = time.monotonic() + 1.0
        while time.monotonic() < tick_end:
            for key, _ in sel.select(timeout=max(0.0, tick_end - time.monotonic())):
                s = key.fileobj
                try:
                    d = s.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    d = b""
                if not d:
                    cut.setdefault(s, time.monotonic() - conns[s])
                    sel.unregister(s)
    for s in conns:
        s.close()
    sel.close()
    probe = prober.finish()
    times = sorted(cut.values())
    return {"clients": n, "cut": len(times),
            "cut_after_s": {"min": round(times[0], 2), "median": round(statistics.median(times), 2),
                            "max": round(times[-1], 2)} if times else {},
            "ordinary": probe, "alive": srv.alive()}


def out_of_descriptors(binary, nofile=64, starve=3.0):
    """A server with few descriptors: clients take them all, the accept errors
    back off instead of spinning, and service returns once they go. The server
    runs on two CPUs: each worker's event loop holds descriptors of its own,
    which on a machine with many CPUs would take the whole limit at start."""
    srv = Server(binary, nofile=nofile, cpus=2)
    try:
        src = Source.take()
        held = []
        for _ in range(nofile + 16):
            held.append(connect(srv.port, src))
        time.sleep(0.5)  # the last connections wait in the backlog
        c0, t0 = srv.cpu(), time.monotonic()
        time.sleep(starve)
        cpu = (srv.cpu() - c0) / (time.monotonic() - t0)
        errors = [l for l in srv.log() if "http: Accept error: " in l]
        delays = re.findall(r"retrying in (\w+)", "\n".join(errors))
        for s in held:
            s.close()
        t1 = time.monotonic()
        ok = False
        while time.monotonic() - t1 < 5 and not ok:
            try:
                ok = status_of(exchange(srv.port, Source.take(), GET_CLOSE, timeout=2)) == 200
            except OSError:
                time.sleep(0.05)
        return {"nofile": nofile, "cpu_while_starved_pct": round(cpu * 100, 1),
                "accept_error_lines": len(errors), "longest_delay": delays[-1] if delays else None,
                "served_again_after_s": round(time.monotonic() - t1, 2) if ok else None,
                "alive": srv.alive()}
    finally:
        srv.stop()


def resets(srv, n):
    """Clients that reset the connection mid-answer, for pages and the script."""
    src = Source.take()
    since = len(srv.log())
    targets = [b"/de/", b"/en/asdf", b"/js/htmx.min.js"]
    for i in range(n):
        target = targets[i % len(targets)]
        s = connect(srv.port, src, rcvbuf=2048)
        s.sendall(b"GET " + target + b" HTTP/1.1\r\nHost: a\r\n\r\n")
        if i % 2:
            try:
                s.recv(512)  # some of the answer, then the reset
            except OSError:
                pass
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        s.close()
    time.sleep(0.5)
    ok = status_of(exchange(srv.port, src, GET_CLOSE)) == 200
    lines = srv.log()[since:]
    renders = [l for l in lines if "error while rendering component" in l]
    page_requests = [l for l in lines if re.search(r"request method=GET path=/(asdf)? ", l)]
    return {"resets": n, "render_errors_logged": len(renders),
            "page_requests_logged": len(page_requests), "served_after": ok,
            "alive": srv.alive()}


# Malformed and smuggling-style requests (RFC 9112) and the answer each gets
# from the real binary; none of them may reach a handler.
MALFORMED = [
    (b"GET / HTTP/1.1\r\n\r\n", 400),
    (b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400),
    (b"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505),
    (b"GET / HTTP/1.x\r\nHost: a\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501),
    (b"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding : chunked\r\n\r\n", 400),
    (b"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400),
    (b"GET / HTTP/1.1\nHost: a\n\n", 400),
    (b"GET / HTTP/1.1\r\nHost: a\r\nX: a\0b\r\n\r\n", 400),
    (b"GET / HTTP/1.1\r\nHost: a\r\nX: a\rb\r\n\r\n", 400),
    (b"GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400),
    (b"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400),
    (b"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", 400),
    (b"GET / HTTP/1.1\r\nHost: a\r\nExpect: nonsense\r\n\r\n", 417),
    (b"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400),
    (b"GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + b"a" * (MiB + 10) + b"\r\n\r\n", 431),
]


def malformed(srv):
    src = Source.take()
    since = len(srv.log())
    wrong = []
    for raw, want in MALFORMED:
        got = status_of(exchange(srv.port, src, raw))
        if got != want:
            wrong.append((raw[:60], want, got))
    handled = [l for l in srv.log()[since:] if " request method=" in l]
    return {"tried": len(MALFORMED), "wrong_status": wrong, "reached_a_handler": len(handled),
            "alive": srv.alive()}


def main(argv):
    if argv[:1] == ["--probe"]:
        probe(int(argv[1]), argv[2], float(argv[3]), *argv[4:5])
        return 0
    quick = "--quick" in argv
    target = PROBE_SEARCH if "--search" in argv else PROBE
    args = [a for a in argv if not a.startswith("--")]
    binary = args[0] if args else os.path.join(ROOT, "build/release/cmd/quillfern/quillfern")
    if not os.access(binary, os.X_OK):
        print(f"no server at {binary}: build it (scripts/run.sh does) or name one", file=sys.stderr)
        return 2
    if not quick and not shutil.which("wrk"):
        subprocess.run([os.path.join(ROOT, "scripts/setup.sh"), "--load"], check=True)
    big = 1000 if quick else 10000
    got = raise_nofile(2 * big + 1000)
    if got < big + 1000:
        print(f"needs {big + 1000} descriptors, the hard limit allows {got}", file=sys.stderr)
        return 2
    results = {}
    runs = [
        ("memory_attack_1000", lambda s: memory_attack(s, 1000, target=target)),
        ("malformed", malformed),
        ("resets", lambda s: resets(s, 300)),
        ("out_of_descriptors", lambda s: out_of_descriptors(binary)),
        ("slow_clients", lambda s: slow_clients(s, 100 if quick else 1000)),
    ]
    if not quick:
        runs.insert(1, ("memory_attack_10000", lambda s: memory_attack(s, 10000, target=target)))
        runs.insert(2, ("idle_keepalive_10000", lambda s: idle_keepalive(s, 10000)))
    for name, run in runs:
        srv = Server(binary, nofile=2 * big + 1000)
        try:
            results[name] = run(srv)
            if target != PROBE:
                results[name]["query_in_log"] = sum(PROBE_SEARCH_WORD in l for l in srv.log())
        finally:
            srv.stop()
        print(name, json.dumps(results[name]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
