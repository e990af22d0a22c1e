"""The example site's bundle in both ways it reaches a server: linked in by
the site build, and appended by sitegen to a server built without a site.
Both answer alike, byte for byte; a bundle that is not whole stops the
server at start-up with a message that says what is wrong."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import REPO, free_port

SITE = os.path.join(REPO, "examples", "site")
CAPTURE = os.path.join(REPO, "bench", "capture_answers.py")
ALIGN = 4096  # an appended bundle starts at a multiple of this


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


if __name__ == "__main__":
    unittest.main()
