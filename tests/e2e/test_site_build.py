"""A site build of a broken site: the build fails with the site's problems,
each at its file and line, and leaves no executable. It configures a build
of its own (QUILLFERN_SITE_BUILD_DIR, kept between runs so that a second run
compiles nothing again) with the settings of the site preset. A good site
whose files have names of every kind builds in another such folder
(QUILLFERN_NAMED_SITE_BUILD_DIR), and its server serves them."""

import html.parser
import os
import shutil
import subprocess
import unittest
import urllib.parse
import urllib.request

from harness import REPO, ServerTestCase


class BrokenSiteBuildTest(unittest.TestCase):
    maxDiff = None

    def test_build_fails_before_linking(self):
        build = os.environ.get("QUILLFERN_SITE_BUILD_DIR")
        if not build:
            raise RuntimeError("QUILLFERN_SITE_BUILD_DIR must name a folder for the build")
        site = os.path.join(build, "site")
        shutil.rmtree(site, ignore_errors=True)
        os.makedirs(os.path.join(site, "pages", "about"))
        with open(os.path.join(site, "site.yaml"), "w") as f:
            f.write("name: Broken\nbase_url: https://broken.example\n")
        with open(os.path.join(site, "pages", "about", "index.en.md"), "w") as f:
            f.write("---\ntitle: About\nsubtitle: x\n---\n\n![Me](me.jpg)\n")

        subprocess.run(["cmake", "-S", REPO, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DQUILL_SANITIZE=",
                        f"-DQUILLFERN_SITE={site}"],
                       check=True, capture_output=True, timeout=120)
        proc = subprocess.run(["cmake", "--build", build, "--target", "quillfern"],
                              capture_output=True, text=True, timeout=900)
        out = proc.stdout + proc.stderr
        self.assertNotEqual(proc.returncode, 0, out)
        self.assertIn(f"sitegen: the site in {site} has 2 problems:\n"
                      "pages/about/index.en.md:3: unknown key \"subtitle\" (known: title, "
                      "description, cover, cover_alt, weight, draft, aliases, date, updated, slug, "
                      "tags, search)\n"
                      "pages/about/index.en.md:6: image \"me.jpg\" names no file of the "
                      "page's folder\n", out)
        self.assertFalse(os.path.exists(os.path.join(build, "cmd", "quillfern", "quillfern")))
        self.assertFalse(os.path.exists(os.path.join(build, "cmd", "sitegen", "site",
                                                     "site.bundle")))


# Names the old embedding of a site's files refused, and ones a list of
# files in CMake cannot hold; each is a file of the page "files".
NAMES = ['say "hi".txt', "back\\slash.txt", "semi;colon.txt", "dollar$x.txt", "C#.txt",
         "Grüße aus Köln.txt"]
COVER = "Bäume im Wald.jpg"


class Hrefs(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__()
        self.hrefs, self.srcsets = [], []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "href" in attrs:
            self.hrefs.append(attrs["href"])
        if "srcset" in attrs:
            self.srcsets.append(attrs["srcset"])


def configure(build, site):
    subprocess.run(["cmake", "-S", REPO, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DQUILL_SANITIZE=",
                    f"-DQUILLFERN_SITE={site}"],
                   check=True, capture_output=True, timeout=120)


def build_server(build):
    proc = subprocess.run(["cmake", "--build", build, "--target", "quillfern"],
                          capture_output=True, text=True, timeout=900)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    return proc.stdout


class NamedFilesSiteBuildTest(ServerTestCase):
    """Built once; the tests read what it serves."""

    @classmethod
    def setUpClass(cls):
        cls.build = os.environ.get("QUILLFERN_NAMED_SITE_BUILD_DIR")
        if not cls.build:
            raise RuntimeError("QUILLFERN_NAMED_SITE_BUILD_DIR must name a folder for the build")
        cls.site = os.path.join(cls.build, "site")
        shutil.rmtree(cls.site, ignore_errors=True)
        page = os.path.join(cls.site, "pages", "files")
        os.makedirs(page)
        with open(os.path.join(cls.site, "site.yaml"), "w") as f:
            f.write("name: Names\nbase_url: https://names.example\n")
        shutil.copy(os.path.join(REPO, "examples", "site", "pages", "river", "cover.jpg"),
                    os.path.join(page, COVER))
        for name in NAMES:
            with open(os.path.join(page, name), "w", encoding="utf-8") as f:
                f.write(name)
        links = " ".join(f"[{i}](<{n}>)" for i, n in enumerate(NAMES))
        with open(os.path.join(page, "index.en.md"), "w", encoding="utf-8") as f:
            f.write(f"---\ntitle: Files\ncover: {COVER}\n---\n{links}\n")
        configure(cls.build, cls.site)
        build_server(cls.build)
        cls.again = build_server(cls.build)
        os.environ["QUILLFERN_BIN"] = os.path.join(cls.build, "cmd", "quillfern", "quillfern")
        super().setUpClass()

    def test_every_file_is_served_at_its_address(self):
        page = self.request("GET", "/en/files")
        self.assertEqual(page.status, 200)
        parsed = Hrefs(page.body.decode())
        files = [h for h in parsed.hrefs if h.startswith("/files/")]
        self.assertEqual(files, ["/files/" + urllib.parse.quote(n, safe="") for n in NAMES])
        for href, name in zip(files, NAMES):
            resp = self.request("GET", href)
            self.assertEqual((resp.status, resp.body.decode()), (200, name), href)
        widths = [e.split(" ")[0] for s in parsed.srcsets for e in s.split(", ")]
        self.assertTrue(widths)
        for path in widths:
            self.assertTrue(urllib.parse.unquote(path).startswith("/files/Bäume im Wald-"), path)
            self.assertEqual(self.request("GET", path).status, 200, path)

    def test_building_again_compiles_nothing(self):
        self.assertNotIn("Building CXX", self.again)
        self.assertNotIn("Linking", self.again)
        self.assertIn("Building the site in", self.again)


if __name__ == "__main__":
    unittest.main()
