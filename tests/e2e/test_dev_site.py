"""SITE=DIR scripts/dev.sh: serves the site, serves an edited page within
seconds, shows a page's problem and keeps the last good server, and serves
the page again once it is mended; a new page, a new file and a removed page
are served like an edit, each named in its "dev:" line. It runs dev.sh of
QUILLFERN_DEV_TREE, a copy of the repository, which builds in
QUILLFERN_DEV_BUILD, a build of its own kept between runs, and serves a copy
of the example site."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from harness import REPO, free_port
from test_dev import group_alive

START = 600.0  # seconds: set-up and, on the first run, the whole Debug build
CHANGE = 60.0  # seconds for an edit to be served (a few, unless the machine is busy)


class SiteDevLoopTest(unittest.TestCase):
    def setUp(self):
        self.build = os.environ.get("QUILLFERN_DEV_BUILD")
        self.tree = os.environ.get("QUILLFERN_DEV_TREE")
        if not self.build or not self.tree:
            raise RuntimeError("QUILLFERN_DEV_BUILD and QUILLFERN_DEV_TREE must name folders: "
                               "the build and the copy of the repository it builds")
        # The same folder each run, so the build does not start again.
        self.site = os.path.join(self.build, "site")
        shutil.rmtree(self.site, ignore_errors=True)
        # Copied with fresh times: the build kept from a run before may have
        # been made from an edited copy after the committed files were.
        shutil.copytree(os.path.join(REPO, "examples", "site"), self.site,
                        copy_function=shutil.copy)
        self.page = os.path.join(self.site, "pages", "garden", "index.de.md")
        with open(self.page, encoding="utf-8") as f:
            self.text = f.read()
        self.port = free_port()
        self.out = tempfile.TemporaryFile()
        env = dict(os.environ, PORT=str(self.port), SITE=self.site)
        self.proc = subprocess.Popen(["bash", os.path.join(self.tree, "scripts", "dev.sh")], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.stop)

    def stop(self):
        if group_alive(self.proc.pid):
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        self.out.close()

    def output(self):
        self.out.seek(0)
        return self.out.read().decode("utf-8", "replace")

    def title(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/de/garden", timeout=5) as res:
            return re.search(r"<title>(.*?)</title>", res.read().decode()).group(1)

    def status(self, path):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=5) as res:
                return res.status
        except urllib.error.HTTPError as e:
            return e.code

    def wait_for(self, what, deadline):
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                self.fail(f"dev.sh ended ({self.proc.returncode}):\n{self.output()}")
            try:
                if what():
                    return
            except (OSError, urllib.error.URLError):
                pass
            time.sleep(0.1)
        self.fail(f"not within {deadline} s:\n{self.output()}")

    def edit(self, text):
        with open(self.page, "w", encoding="utf-8") as f:
            f.write(text)

    def test_edits_are_served_and_a_broken_page_keeps_the_last_good_server(self):
        self.wait_for(lambda: self.title() == "Der Garten – Quillfern Garden", START)

        self.edit(self.text.replace("title: Der Garten", "title: Der Garten im Mai"))
        started = time.monotonic()
        self.wait_for(lambda: self.title() == "Der Garten im Mai – Quillfern Garden", CHANGE)
        took = time.monotonic() - started

        self.edit(self.text.replace("weight: 1", "weight: 1\ncolour: green"))
        self.wait_for(lambda: "the last good server keeps running" in self.output(), CHANGE)
        self.assertIn('pages/garden/index.de.md:7: unknown key "colour"', self.output())
        self.assertIn("dev: build failed after a change of pages/garden/index.de.md", self.output())
        self.assertEqual(self.title(), "Der Garten im Mai – Quillfern Garden")

        self.edit(self.text)
        self.wait_for(lambda: self.title() == "Der Garten – Quillfern Garden", CHANGE)
        print(f"an edited page was served after {took:.1f} s")

    def rebuilt_after(self, since, pattern):
        """Waits for a "dev:" line after the output's first `since` characters
        that names the change `pattern` matches."""
        line = r"dev: rebuilt in \S+ after a change of " + pattern + "; restarted"
        self.wait_for(lambda: re.search(line, self.output()[since:]), CHANGE)

    def test_new_and_removed_pages_are_served_like_an_edit(self):
        self.wait_for(lambda: self.title() == "Der Garten – Quillfern Garden", START)
        fresh = os.path.join(self.site, "pages", "fresh")
        self.assertEqual(self.status("/de/fresh"), 404)

        since = len(self.output())
        os.makedirs(fresh)
        with open(os.path.join(fresh, "index.de.md"), "w", encoding="utf-8") as f:
            f.write("---\ntitle: Frisch\n---\nNeu im Garten.\n")
        started = time.monotonic()
        self.wait_for(lambda: self.status("/de/fresh") == 200, CHANGE)
        took = time.monotonic() - started
        self.rebuilt_after(since, re.escape("pages/fresh/index.de.md"))

        since = len(self.output())
        with open(os.path.join(fresh, "plan.txt"), "w", encoding="utf-8") as f:
            f.write("Beete\n")
        self.wait_for(lambda: self.status("/fresh/plan.txt") == 200, CHANGE)
        self.rebuilt_after(since, re.escape("pages/fresh/plan.txt"))

        since = len(self.output())
        shutil.rmtree(fresh)
        self.wait_for(lambda: self.status("/de/fresh") == 404, CHANGE)
        self.rebuilt_after(since, r"pages/fresh(/index\.de\.md|/plan\.txt)?")
        self.assertEqual(self.status("/fresh/plan.txt"), 404)
        self.assertEqual(self.title(), "Der Garten – Quillfern Garden")
        self.assertNotIn("after a change of CMakeLists.txt", self.output())
        print(f"a new page was served {took:.1f} s after it was saved")


if __name__ == "__main__":
    unittest.main()
