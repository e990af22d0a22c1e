"""The deploy recipe, deploy/nginx/quillfern.conf, in front of two instances:
TLS, HTTP/2, the redirect from plain HTTP, compression, Cache-Control and
htmx's fragments through it. nginx runs as the current user on loopback ports
(scripts/front.sh fills them in), with a certificate made by openssl."""

import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from harness import (REPO, WAIT, Connection, free_port, link_orders, request_bytes,
                     start_server)

FRONT = os.path.join(REPO, "scripts", "front.sh")
HSTS = "max-age=63072000"
SERVER_VARY = "HX-Request, HX-History-Restore-Request"
# The lifetimes of the recipe, by what the path holds.
PAGE = "no-cache"
STYLE = "max-age=600, stale-while-revalidate=2592000"
LASTING = "max-age=604800, stale-while-revalidate=31536000"
CRAWLER = "max-age=3600"
PAGE_FILE = "max-age=86400, stale-while-revalidate=2592000"


def wait_accepting(port, proc, what):
    deadline = time.monotonic() + WAIT
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=WAIT).close()
            return
        except OSError:
            if proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"{what} not accepting on {port}")
            time.sleep(0.01)


class Reply:
    def __init__(self, head, body, version, connects, size):
        lines = head.decode("latin-1").split("\r\n")
        self.status = int(lines[0].split(" ")[1])
        self.headers = []
        for line in lines[1:]:
            if line:
                name, _, value = line.partition(":")
                self.headers.append((name.lower(), value.strip()))
        self.body, self.version, self.connects, self.size = body, version, connects, size

    def header(self, name):
        values = self.all(name)
        return values[0] if values else None

    def all(self, name):
        return [v for k, v in self.headers if k == name.lower()]

    def vary(self):
        return [v.strip() for value in self.all("vary") for v in value.split(",")]


class Front:
    """nginx with the recipe, in a temporary folder, before the given instances."""

    def __init__(self, upstream_ports, ocsp_port=None):
        self.dir = tempfile.mkdtemp(prefix="quillfern-front-")
        self.https, self.http = free_port(), free_port()
        self.ocsp = None
        self.proc = None
        try:
            ocsp_url = [f"http://127.0.0.1:{ocsp_port}"] if ocsp_port else []
            subprocess.run([FRONT, "cert", self.dir] + ocsp_url, check=True, timeout=WAIT)
            self.ca = os.path.join(self.dir, "tls", "ca.pem")
            if ocsp_port:
                # Started first: nginx asks it when a handshake first needs the answer.
                tls = os.path.join(self.dir, "tls")
                self.ocsp = subprocess.Popen(
                    ["openssl", "ocsp", "-index", os.path.join(tls, "index.txt"),
                     "-port", str(ocsp_port), "-rsigner", self.ca,
                     "-rkey", os.path.join(tls, "ca.key"), "-CA", self.ca, "-nmin", "60"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
                self.wait_ocsp(ocsp_port)
            subprocess.run([FRONT, "config", self.dir, str(self.https), str(self.http)]
                           + [str(p) for p in upstream_ports], check=True, timeout=WAIT)
            self.conf = os.path.join(self.dir, "nginx.conf")
            self.check = subprocess.run(["nginx", "-t", "-c", self.conf], capture_output=True,
                                        text=True, timeout=WAIT)
            if self.check.returncode != 0:
                raise AssertionError(f"nginx -t failed: {self.check.stderr}")
            self.proc = subprocess.Popen(["nginx", "-c", self.conf, "-g", "daemon off;"],
                                         stdin=subprocess.DEVNULL)
            wait_accepting(self.https, self.proc, "nginx")
            wait_accepting(self.http, self.proc, "nginx")
        except BaseException:
            self.stop()
            raise

    def wait_ocsp(self, port):
        # With a real question: a connection closed without one sets the
        # responder spinning.
        tls = os.path.join(self.dir, "tls")
        ask = ["openssl", "ocsp", "-issuer", self.ca, "-cert", os.path.join(tls, "fullchain.pem"),
               "-url", f"http://127.0.0.1:{port}", "-CAfile", self.ca, "-timeout", "1"]
        deadline = time.monotonic() + WAIT
        while True:
            out = subprocess.run(ask, capture_output=True, text=True, timeout=WAIT).stdout
            if ": good" in out:
                return
            if self.ocsp.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"openssl ocsp not answering on {port}: {out}")
            time.sleep(0.02)

    def stop(self):
        for proc, sig in ((self.proc, signal.SIGQUIT), (self.ocsp, signal.SIGTERM)):
            if proc and proc.poll() is None:
                proc.send_signal(sig)
                try:
                    proc.wait(timeout=WAIT)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def error_log(self):
        try:
            with open(os.path.join(self.dir, "error.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def fetch(self, *transfers, http="--http2", compressed=False):
        """Each transfer (path, headers) in turn on one curl run, which keeps its
        connection: over HTTPS to example.org, or with path "http:..." over
        plain HTTP. One Reply each, with the body as it came (decoded with
        compressed)."""
        args = ["curl", "-sS", "--max-time", str(WAIT), "--cacert", self.ca,
                "--resolve", f"example.org:{self.https}:127.0.0.1",
                "--resolve", f"example.org:{self.http}:127.0.0.1"]
        for i, (path, headers) in enumerate(transfers):
            if i:
                args.append("--next")
            args += [http, "--cacert", self.ca]
            if compressed:
                args.append("--compressed")
            for name, value in headers:
                args += ["-H", f"{name}: {value}"]
            url = (f"http://example.org:{self.http}{path[5:]}" if path.startswith("http:")
                   else f"https://example.org:{self.https}{path}")
            args += ["-D", os.path.join(self.dir, f"head{i}"),
                     "-o", os.path.join(self.dir, f"body{i}"),
                     "-w", "%{http_version} %{num_connects} %{size_download}\n", url]
        out = subprocess.run(args, capture_output=True, check=True, timeout=WAIT * 2).stdout
        replies = []
        for i, line in enumerate(out.decode().splitlines()):
            version, connects, size = line.split()
            with open(os.path.join(self.dir, f"head{i}"), "rb") as f:
                head = f.read()
            body_path = os.path.join(self.dir, f"body{i}")
            body = b""
            if os.path.exists(body_path):
                with open(body_path, "rb") as f:
                    body = f.read()
                os.remove(body_path)
            replies.append(Reply(head, body, version, int(connects), int(size)))
        return replies

    def get(self, path, headers=(), **kw):
        return self.fetch((path, headers), **kw)[0]

    def s_client(self, *args, stdin=b""):
        return subprocess.run(
            ["openssl", "s_client", "-connect", f"127.0.0.1:{self.https}",
             "-servername", "example.org", "-CAfile", self.ca, *args],
            input=stdin, capture_output=True, timeout=WAIT).stdout.decode("latin-1")


def direct(port, path, headers=()):
    """The instance's own answer, without nginx."""
    with Connection(port) as c:
        c.send(request_bytes("GET", path, headers))
        return c.read_response()


class FrontTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.instances = [start_server(), start_server()]
        try:
            cls.front = Front([s.port for s in cls.instances], ocsp_port=free_port())
        except BaseException:
            for s in cls.instances:
                s.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        log = cls.front.error_log()
        cls.front.stop()
        dead = [s.log()[-5:] for s in cls.instances if s.proc.poll() is not None]
        for s in cls.instances:
            s.stop()
        if dead:
            raise AssertionError(f"an instance died: {dead}")
        # Nothing went wrong between nginx and the instances or the responder.
        # (A challenge that is not there is logged as an error too.)
        errors = [l for l in log.splitlines() if re.search(r"\[(error|crit|alert|emerg)\]", l)
                  and "/acme-challenge/none\" failed (2:" not in l]
        if errors:
            raise AssertionError(f"nginx logged errors: {errors}")

    def own(self, path, headers=()):
        return direct(self.instances[0].port, path, headers)

    def assert_same_document(self, got, path, headers=()):
        want = self.own(path, headers).body
        if want.startswith(b"<!doctype html>"):
            self.assertIn(got, link_orders(want))
        else:
            self.assertEqual(got, want)

    def test_configuration_checks_clean(self):
        self.assertIn("test is successful", self.front.check.stderr)
        self.assertNotRegex(self.front.check.stderr, r"\[(warn|error|emerg)\]")

    def test_handshake_http2_and_http11(self):
        for flag, version in (("--http2", "2"), ("--http1.1", "1.1")):
            with self.subTest(flag):
                r = self.front.get("/de/", http=flag)
                self.assertEqual((r.status, r.version), (200, version))
                self.assert_same_document(r.body, "/de/")
        for offer, chosen in (("h2,http/1.1", "h2"), ("http/1.1", "http/1.1")):
            with self.subTest(alpn=offer):
                out = self.front.s_client("-alpn", offer)
                self.assertIn(f"ALPN protocol: {chosen}", out)
                self.assertIn("Verify return code: 0 (ok)", out)

    def test_tls_versions_and_ciphers(self):
        # The old ones are offered at security level 0, so that the refusal is
        # the server's.
        for args, accepted in [
            (["-tls1_3"], "TLSv1.3"),
            (["-tls1_2"], "TLSv1.2"),
            (["-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305"],
             "TLSv1.2"),
            (["-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384"], None),
            (["-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"], None),
            (["-tls1", "-cipher", "DEFAULT@SECLEVEL=0"], None),
        ]:
            with self.subTest(args=args):
                out = self.front.s_client(*args)
                if accepted:
                    self.assertRegex(out, rf"New, {accepted}, Cipher is \S+")
                else:
                    self.assertIn("Cipher is (NONE)", out)

    def test_session_resumption(self):
        ask = b"GET /robots.txt HTTP/1.1\r\nHost: example.org\r\nConnection: close\r\n\r\n"
        for version in ("-tls1_2", "-tls1_3"):
            with self.subTest(version):
                session = os.path.join(self.front.dir, f"session{version}")
                first = self.front.s_client(version, "-ign_eof", "-sess_out", session, stdin=ask)
                again = self.front.s_client(version, "-ign_eof", "-sess_in", session, stdin=ask)
                self.assertIn("New, TLSv1", first)
                self.assertIn("Reused, TLSv1", again)

    def test_ocsp_answer_stapled(self):
        # Each nginx worker fetches it when a handshake first needs it, and
        # staples it from then on.
        deadline = time.monotonic() + WAIT
        while True:
            out = self.front.s_client("-status")
            if "OCSP Response Status: successful" in out:
                break
            if time.monotonic() > deadline:
                self.fail(f"no OCSP answer stapled: {out}; {self.front.error_log()}")
            time.sleep(0.05)
        self.assertIn("Cert Status: good", out)

    def test_hsts_on_every_https_answer(self):
        for path in ("/de/", "/css/output.css", "/", "/de/fonts/missing.woff2"):
            with self.subTest(path):
                r = self.front.get(path)
                self.assertEqual(r.all("strict-transport-security"), [HSTS])
        self.assertIsNone(self.front.get("http:/de/").header("strict-transport-security"))

    def test_plain_http_redirects_except_acme(self):
        for path in ("/", "/de/asdf?c=1", "/css/output.css"):
            with self.subTest(path):
                r = self.front.get("http:" + path, http="--http1.1")
                self.assertEqual(r.status, 301)
                self.assertEqual(r.header("location"), "https://example.org" + path)
        challenges = os.path.join(self.front.dir, "acme", ".well-known", "acme-challenge")
        os.makedirs(challenges, exist_ok=True)
        with open(os.path.join(challenges, "token-1"), "wb") as f:
            f.write(b"token-1.key\n")
        r = self.front.get("http:/.well-known/acme-challenge/token-1", http="--http1.1")
        self.assertEqual((r.status, r.body), (200, b"token-1.key\n"))
        r = self.front.get("http:/.well-known/acme-challenge/none", http="--http1.1")
        self.assertEqual(r.status, 404)

    def test_compressed_text_decodes_to_the_servers_bytes(self):
        for path in ("/de/", "/en/asdf", "/css/output.css", "/js/htmx.min.js"):
            own = self.own(path)
            page = own.body.startswith(b"<!doctype html>")
            for coding in ("br", "gzip", "identity"):
                with self.subTest(path=path, coding=coding):
                    r = self.front.get(path, [("Accept-Encoding", coding)], compressed=True)
                    self.assertEqual(r.status, 200)
                    self.assert_same_document(r.body, path)
                    if coding == "identity":
                        self.assertIsNone(r.header("content-encoding"))
                        self.assertEqual(r.size, len(r.body))
                    else:
                        self.assertEqual(r.header("content-encoding"), coding)
                        self.assertLess(r.size, len(r.body) * 0.6)
                    # The server's Vary, then nginx's, both kept.
                    want_vary = ["Accept-Encoding"]
                    if page:
                        want_vary += [v.strip() for v in SERVER_VARY.split(",")]
                    self.assertCountEqual(r.vary(), want_vary)
                    self.assertEqual(own.header("Vary"), SERVER_VARY if page else None)

    def test_cache_control(self):
        for path, headers, status, want in [
            ("/de/", [], 200, PAGE),
            ("/en/asdf", [("HX-Request", "true")], 200, PAGE),
            ("/en", [], 200, PAGE),
            ("/de/css/output.css", [], 200, PAGE),
            ("/css/output.css", [], 200, STYLE),
            ("/js/htmx.min.js", [], 200, STYLE),
            ("/fonts/Outfit-Latin-Variable.woff2", [], 200, LASTING),
            ("/favicon.png", [("Range", "bytes=0-99")], 206, LASTING),
            ("/robots.txt", [], 200, CRAWLER),
            # Redirects by Accept-Language, and a file that is not there.
            ("/", [], 302, PAGE),
            ("/uid/picture.png", [], 302, PAGE),
            ("/de/fonts/missing.woff2", [], 404, PAGE),
        ]:
            with self.subTest(path=path, headers=headers):
                r = self.front.get(path, headers)
                self.assertEqual(r.status, status)
                self.assertEqual(r.all("cache-control"), [want])

    def test_fragment_and_whole_page_one_after_the_other(self):
        boosted = [("HX-Request", "true")]
        restore = [("HX-Request", "true"), ("HX-History-Restore-Request", "true")]
        for http in ("--http2", "--http1.1"):
            for order in ([[], boosted, restore, []], [boosted, [], boosted, restore]):
                with self.subTest(http=http, order=order):
                    replies = self.front.fetch(
                        *[("/de/", h + [("Accept-Encoding", "br")]) for h in order],
                        http=http, compressed=True)
                    self.assertEqual([r.connects for r in replies[1:]], [0] * (len(order) - 1),
                                     "one connection")
                    for headers, r in zip(order, replies):
                        self.assertEqual(r.status, 200)
                        self.assertEqual(r.body.startswith(b"<!doctype html>"),
                                         headers != boosted)
                        self.assert_same_document(r.body, "/de/", headers)


class StubUpstream(http.server.BaseHTTPRequestHandler):
    """Answers every path with the status in its query (200 without one), as a
    site build would answer its own paths."""

    def do_GET(self):
        status = int(self.path.partition("?status=")[2] or 200)
        self.send_response(status)
        if status == 302:
            self.send_header("Location", "/de/")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


class CacheRulesTest(unittest.TestCase):
    """Every kind of path a site build serves, from a stand-in for it, and a
    certificate without an OCSP responder."""

    @classmethod
    def setUpClass(cls):
        cls.stub = http.server.ThreadingHTTPServer(("127.0.0.1", 0), StubUpstream)
        threading.Thread(target=cls.stub.serve_forever, daemon=True).start()
        port = cls.stub.server_address[1]
        try:
            cls.front = Front([port, port])
        except BaseException:
            cls.stub.shutdown()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.front.stop()
        cls.stub.shutdown()
        cls.stub.server_close()

    def test_lifetimes_by_path(self):
        for path, want in [
            ("/de/", PAGE),
            ("/de", PAGE),
            ("/en/cover-page", PAGE),
            ("/en/cover-page/cover.webp", PAGE),
            ("/css/output.css", STYLE),
            ("/js/htmx.min.js", STYLE),
            ("/fonts/Outfit-Latin-Variable.woff2", LASTING),
            ("/favicon.png", LASTING),
            ("/robots.txt", CRAWLER),
            ("/sitemap.xml", CRAWLER),
            ("/cover-page/cover-480.webp", PAGE_FILE),
            ("/cover-page/cv.pdf", PAGE_FILE),
            ("/cover-page/notes", PAGE_FILE),
            ("/portrait.jpg", PAGE_FILE),
            ("/about", PAGE),
            ("/a/b/c.png", PAGE),
            ("/cover-page/cover-480.webp?status=302", PAGE),
            ("/cover-page/missing.webp?status=404", PAGE),
            ("/css/output.css?status=404", PAGE),
            ("/cover-page/cover-480.webp?status=206", PAGE_FILE),
        ]:
            with self.subTest(path):
                r = self.front.get(path)
                self.assertEqual(r.all("cache-control"), [want])

    def test_without_ocsp_responder_stapling_is_left_out(self):
        self.assertIn("test is successful", self.front.check.stderr)
        self.assertIn('"ssl_stapling" ignored, no OCSP responder URL', self.front.check.stderr)
        out = self.front.s_client("-status")
        self.assertIn("OCSP response: no response sent", out)
        self.assertIn("Verify return code: 0 (ok)", out)


if __name__ == "__main__":
    unittest.main()
