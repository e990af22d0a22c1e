"""The example site's bundle in both ways it reaches a server: linked in by
the site build, and appended by sitegen to a server built without a site.
Both answer alike, byte for byte; a bundle that is not whole stops the
server at start-up with a message that says what is wrong."""

import contextlib
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import zlib

from harness import REPO, free_port

SITE = os.path.join(REPO, "examples", "site")
CAPTURE = os.path.join(REPO, "bench", "capture_answers.py")
ALIGN = 4096  # an appended bundle starts at a multiple of this


def loaded_segments(exe):
    """Where an ELF executable's loaded segments lie in its file: (offset, size)."""
    phoff, = struct.unpack_from("<Q", exe, 32)
    phentsize, phnum = struct.unpack_from("<HH", exe, 54)
    segments = []
    for i in range(phnum):
        kind, _, offset, _, _, size = struct.unpack_from("<IIQQQQ", exe, phoff + i * phentsize)
        if kind == 1:  # PT_LOAD
            segments.append((offset, size))
    return segments


def env_path(name):
    path = os.environ.get(name)
    if not path:
        raise RuntimeError(f"{name} must name an executable")
    return path


class SiteBundleTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quillfern-bundle-")
        cls.plain = env_path("QUILLFERN_NOSITE_BIN")
        cls.appended = os.path.join(cls.tmp, "site-server")
        proc = subprocess.run([env_path("QUILLFERN_SITEGEN"), SITE, "--onto", cls.plain,
                               "-o", cls.appended], capture_output=True, text=True, timeout=120)
        assert proc.returncode == 0, proc.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def capture(self, binary):
        out = os.path.join(self.tmp, f"capture-{os.path.basename(binary)}-{free_port()}")
        subprocess.run([sys.executable, CAPTURE, "--site", binary, out, str(free_port())],
                       check=True, timeout=120)
        with open(out, "rb") as f:
            return f.read()

    def start(self, binary):
        """Runs `binary` until it exits or 3 s have passed: its status and standard error."""
        env = dict(os.environ, PORT=str(free_port()))
        proc = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            _, err = proc.communicate(timeout=3)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            return None, err.decode()
        return proc.returncode, err.decode()

    def test_linked_and_appended_answer_alike(self):
        linked = self.capture(env_path("QUILLFERN_BIN"))
        self.assertIn(b"=== site page ", linked)
        self.assertEqual(self.capture(self.appended), linked)

    def test_appending_again_replaces_the_bundle(self):
        again = os.path.join(self.tmp, "again")
        subprocess.run([env_path("QUILLFERN_SITEGEN"), SITE, "--onto", self.appended, "-o", again],
                       check=True, capture_output=True, timeout=120)
        self.assertEqual(os.path.getsize(again), os.path.getsize(self.appended))
        self.assertEqual(self.capture(again), self.capture(self.appended))

    def test_a_bundle_that_is_not_whole_stops_the_server(self):
        with open(self.appended, "rb") as f:
            data = f.read()
        at = (os.path.getsize(self.plain) + ALIGN - 1) // ALIGN * ALIGN
        self.assertEqual(data[at:at + 8], b"QFSITE\r\n")
        version = bytearray(data)
        version[at + 8] = 9
        # The bundle's pages come before its files, which fill its second half.
        in_pages = bytearray(data)
        in_pages[data.index(b"<!doctype html>", at) + 100] ^= 0x01
        in_file = bytearray(data)
        in_file[at + (len(data) - at) * 3 // 4] ^= 0x01
        cases = [
            ("truncated", data[:len(data) - 1000], "the site bundle is cut short: "),
            ("a flipped byte of a page", bytes(in_pages),
             "the site bundle is damaged: its checksum does not match its bytes"),
            ("a flipped byte of a file", bytes(in_file),
             "the site bundle is damaged: the bytes of its file "),
            ("another format version", bytes(version),
             "the site bundle has format version 9, and this server reads version 5"),
            ("no bundle where one is expected", data[:at],
             "no site bundle where sitegen put one: the executable ends at byte"),
            ("something else in its place", data[:at] + bytes(len(data) - at),
             "not a site bundle"),
        ]
        for what, bytes_, message in cases:
            with self.subTest(what):
                path = os.path.join(self.tmp, "damaged")
                with open(path, "wb") as f:
                    f.write(bytes_)
                os.chmod(path, 0o755)
                status, err = self.start(path)
                self.assertNotIn(status, (None, 0), err)
                self.assertIn("ERROR could not load the site bundle err=", err)
                self.assertIn(message, err)
                self.assertNotIn("Server started", err)
        # The server it was made from starts and serves the sample.
        status, err = self.start(self.plain)
        self.assertIsNone(status, err)
        self.assertIn("Server started", err)

    def assert_refused(self, path, exe, message):
        with open(path, "wb") as f:
            f.write(exe)
        os.chmod(path, 0o755)
        status, err = self.start(path)
        self.assertEqual(status, 1, err)
        self.assertIn("ERROR could not load the site bundle err=", err)
        self.assertIn(message, err)
        self.assertNotIn("Server started", err)

    def test_a_server_cut_short_stops_with_its_message(self):
        """Cut anywhere after its data (.data, the slot), a server says where it is cut
        short. (Cut inside its data, the kernel kills it before it starts.)"""
        for name, binary in [("appended", self.appended), ("linked", env_path("QUILLFERN_BIN"))]:
            with open(binary, "rb") as f:
                exe = f.read()
            segments = loaded_segments(exe)
            if name == "appended":
                data_end = max(o + s for o, s in segments)
                at = (os.path.getsize(self.plain) + ALIGN - 1) // ALIGN * ALIGN
                bundle = (at, len(exe) - at)
            else:
                # The linked bundle comes last of what is loaded, after the data.
                last = max(segments)
                data_end = max(o + s for o, s in segments if o < last[0])
                at = exe.index(b"QFSITE\r\n", last[0])
                bundle = (at, struct.unpack_from("<Q", exe, at + 16)[0])
            self.assertLess(data_end, bundle[0])
            slot = exe.rindex(b"quillfern-slot-1", 0, data_end)

            def expected(n):
                if n < data_end:
                    return (f"the executable is cut short: it ends at byte {n}, and its "
                            f"program at byte {data_end}\"")
                if name == "appended" and n <= at:
                    return f"no site bundle where sitegen put one: the executable ends at byte {n},"
                if n < bundle[0] + bundle[1]:
                    return (f"the site bundle is cut short: {max(0, n - bundle[0])} of its "
                            f"{bundle[1]} bytes are there")
                return (f"the executable is cut short: it ends at byte {n}, and its section "
                        f"headers at byte {len(exe)}")

            cuts = {
                "at half": len(exe) // 2,
                "at a quarter": len(exe) // 4,
                "at three quarters": len(exe) * 3 // 4,
                # Read as zeros, the note would say that there is no bundle.
                "inside the note of its bundle": slot + 16,
                "at the end of its data": data_end - 1,
                "at its bundle's start": bundle[0],
                "inside its bundle": bundle[0] + bundle[1] // 2,
                "by one byte": len(exe) - 1,
            }
            for what, n in cuts.items():
                with self.subTest(name + " cut " + what):
                    self.assert_refused(os.path.join(self.tmp, "cut"), exe[:n], expected(n))

    def test_sitegen_refuses_to_append_to_what_is_not_a_server(self):
        out = os.path.join(self.tmp, "not-made")
        for target in [shutil.which("true"), os.path.join(SITE, "site.yaml")]:
            with self.subTest(target):
                proc = subprocess.run([env_path("QUILLFERN_SITEGEN"), SITE, "--onto", target,
                                       "-o", out], capture_output=True, text=True, timeout=120)
                self.assertEqual(proc.returncode, 1)
                self.assertRegex(proc.stderr, r"^sitegen: .*: (has no place for a site bundle|is "
                                              r"not a 64-bit executable)")
                self.assertFalse(os.path.exists(out))


def png(width, height, rgb):
    """A PNG of one colour, stored uncompressed: its size is the same for any colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


@contextlib.contextmanager
def serving(binary):
    """`binary` serving on a free port: a function that gets a path's body."""
    port = free_port()
    proc = subprocess.Popen([binary], env=dict(os.environ, PORT=str(port)),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if proc.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError(proc.stderr.read().decode())
                time.sleep(0.01)

        def get(path):
            with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as res:
                return res.read()
        yield get
    finally:
        proc.kill()
        proc.wait()
        proc.stderr.close()


class ChangedFilesTest(unittest.TestCase):
    """A file whose bytes changed while its size and times stayed as they were
    (cp -p, rsync -a, a checkout, touch -d) is read again when the site is
    built again: the server serves its new bytes, and a picture's variants
    are made anew."""

    def test_new_bytes_behind_the_same_size_and_times_are_built(self):
        tmp = tempfile.mkdtemp(prefix="quillfern-changed-")
        self.addCleanup(shutil.rmtree, tmp, True)
        site, page = os.path.join(tmp, "site"), os.path.join(tmp, "site", "pages", "p")
        os.makedirs(page)
        with open(os.path.join(site, "site.yaml"), "w") as f:
            f.write("name: S\nbase_url: https://s.example\n")
        with open(os.path.join(page, "index.en.md"), "w") as f:
            f.write("---\ntitle: P\ncover: c.png\n---\n[data](data.txt)\n")
        old = time.mktime((2026, 1, 1, 0, 0, 0, 0, 0, -1))

        def write(data, colour):
            for name, content in (("data.txt", data), ("c.png", png(600, 300, colour))):
                path = os.path.join(page, name)
                with open(path, "wb") as f:
                    f.write(content)
                os.utime(path, (old, old))

        server, pictures = os.path.join(tmp, "server"), os.path.join(tmp, "pictures")

        def build():
            proc = subprocess.run([env_path("QUILLFERN_SITEGEN"), site, "--onto",
                                   env_path("QUILLFERN_NOSITE_BIN"), "-o", server, "--pictures",
                                   pictures], capture_output=True, text=True, timeout=120)
            self.assertEqual(proc.returncode, 0, proc.stderr)

        write(b"AAAA", (10, 20, 30))
        # Past the times the tool allows for a coarse file system's clock, so
        # that it takes what it notes now as settled.
        time.sleep(2.1)
        build()
        with serving(server) as get:
            self.assertEqual(get("/p/data.txt"), b"AAAA")
            before = get("/p/c-480w.webp")
        write(b"BBBB", (200, 100, 50))
        build()
        with serving(server) as get:
            self.assertEqual(get("/p/data.txt"), b"BBBB")
            self.assertNotEqual(get("/p/c-480w.webp"), before)


class GoneTest(unittest.TestCase):
    """site.yaml's gone addresses answer 410 with a page in the site's layout,
    in the language of the path, else German; whole and as a fragment."""

    def test_gone_addresses_answer_410_in_their_language(self):
        tmp = tempfile.mkdtemp(prefix="quillfern-gone-")
        self.addCleanup(shutil.rmtree, tmp, True)
        site = os.path.join(tmp, "site")
        os.makedirs(os.path.join(site, "pages", "p"))
        with open(os.path.join(site, "site.yaml"), "w") as f:
            f.write("name: S\nbase_url: https://s.example\n"
                    "gone: [/de/alte-seite, /en/old/page, \"/blog/2019/\", /alt%20.html]\n")
        with open(os.path.join(site, "pages", "p", "index.en.md"), "w") as f:
            f.write("---\ntitle: P\n---\nText\n")
        server = os.path.join(tmp, "server")
        proc = subprocess.run([env_path("QUILLFERN_SITEGEN"), site, "--onto",
                               env_path("QUILLFERN_NOSITE_BIN"), "-o", server],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        port = free_port()
        srv = subprocess.Popen([server], env=dict(os.environ, PORT=str(port)),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(srv.wait)
        self.addCleanup(srv.kill)

        def fetch(path, headers=()):
            deadline = time.monotonic() + 10
            while True:
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
                        c.sendall(f"GET {path} HTTP/1.0\r\n".encode() +
                                  b"".join(f"{k}: {v}\r\n".encode() for k, v in headers) + b"\r\n")
                        data = b""
                        while chunk := c.recv(65536):
                            data += chunk
                    head, _, body = data.partition(b"\r\n\r\n")
                    return int(head.split()[1]), body.decode()
                except ConnectionRefusedError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.01)

        cases = [  # path, status, the page's language (None: no whole page)
            ("/de/alte-seite", 410, "de"),
            ("/en/old/page", 410, "en"),
            ("/blog/2019/", 410, "de"),
            ("/alt%20.html", 410, "de"),
            ("/blog/2019", 302, None),  # a final "/" is part of the address
            ("/de/old/page", 404, None),
        ]
        for path, status, lang in cases:
            with self.subTest(path):
                got, body = fetch(path)
                self.assertEqual(got, status, body)
                if lang:
                    self.assertTrue(body.startswith(f'<!doctype html><html lang="{lang}">'), body)
                    title = {"de": "Seite entfernt", "en": "Page removed"}[lang]
                    self.assertIn(f"<title>{title} – S</title>", body)
        status, fragment = fetch("/de/alte-seite", [("HX-Request", "true")])
        self.assertEqual(status, 410)
        self.assertTrue(fragment.startswith("<title>Seite entfernt – S</title>"), fragment)


if __name__ == "__main__":
    unittest.main()
