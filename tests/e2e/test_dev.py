"""scripts/dev.sh starts, serves /de/ on the port it is given and leaves
nothing behind when it is stopped. It builds in QUILLFERN_DEV_BUILD, the
test's own build folder, where there is nothing left to build."""

import glob
import hashlib
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from harness import REPO, STATIC, free_port

DEADLINE = 90.0  # seconds: set-up, a no-op build and the first start


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


class DevLoopTest(unittest.TestCase):
    def setUp(self):
        self.build = os.environ.get("QUILLFERN_DEV_BUILD")
        if not self.build:
            raise RuntimeError("QUILLFERN_DEV_BUILD must name a configured build folder")
        self.port = free_port()
        self.runs_before = self.runs()
        self.out = tempfile.TemporaryFile()
        env = dict(os.environ, PORT=str(self.port))
        # Its own process group, so that whatever it started can be found.
        self.proc = subprocess.Popen(["bash", os.path.join(REPO, "scripts", "dev.sh")], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.kill_group)

    def runs(self):
        return sorted(glob.glob(os.path.join(self.build, "dev-run.*")))

    def kill_group(self):
        if group_alive(self.proc.pid):
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        self.out.close()

    def output(self):
        self.out.seek(0)
        return self.out.read().decode("utf-8", "replace")

    def get(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=5) as res:
            return res.status, res.read()

    def wait_serving(self):
        deadline = time.monotonic() + DEADLINE
        while True:
            if self.proc.poll() is not None:
                self.fail(f"dev.sh ended ({self.proc.returncode}):\n{self.output()}")
            try:
                return self.get("/de/")
            except OSError:
                if time.monotonic() > deadline:
                    self.fail(f"nothing served on {self.port}:\n{self.output()}")
                time.sleep(0.1)

    def test_serves_de_and_stops_whole(self):
        stylesheet = os.path.join(STATIC, "css", "output.css")
        before = digest(stylesheet)

        status, body = self.wait_serving()
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b'<!doctype html><html lang="de">'), body[:80])
        self.assertRegex(self.output(), rf"\ndev: built in [0-9.]+s; serving http://localhost:{self.port}/de/\n")

        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(timeout=15), 143, self.output())
        deadline = time.monotonic() + 5
        while group_alive(self.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(group_alive(self.proc.pid), "a process of dev.sh outlived it")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
        self.assertEqual(self.runs(), self.runs_before)
        # An up-to-date stylesheet is left as it was.
        self.assertEqual(digest(stylesheet), before)


if __name__ == "__main__":
    unittest.main()
