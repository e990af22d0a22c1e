"""A site build of a broken site: the build fails with the site's problems,
each at its file and line, and leaves no executable. It configures a build
of its own (QUILLFERN_SITE_BUILD_DIR, kept between runs so that a second run
compiles nothing again) with the settings of the site preset."""

import os
import shutil
import subprocess
import unittest

from harness import REPO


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
                      "description, cover, cover_alt, weight, draft, aliases)\n"
                      "pages/about/index.en.md:6: image \"me.jpg\" names no file of the "
                      "page's folder\n", out)
        self.assertFalse(os.path.exists(os.path.join(build, "cmd", "quillfern", "quillfern")))
        self.assertFalse(os.path.exists(os.path.join(build, "cmd", "sitegen", "site",
                                                     "site.bundle")))


if __name__ == "__main__":
    unittest.main()
