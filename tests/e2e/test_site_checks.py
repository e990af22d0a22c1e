"""The example site (the site preset) checked as its owner would check it:
every page, fragment, 404, page of search results and feed it serves by the
Nu HTML Checker (the vnu-jar of package-lock.json, run by Debian's Java),
and every link of the served site by Debian's linkchecker."""

import html
import json
import os
import re
import subprocess
import tempfile
import urllib.parse
import xml.etree.ElementTree as ET

from harness import REPO, ServerTestCase

VNU = os.path.join(REPO, "node_modules", "vnu-jar", "build", "dist", "vnu.jar")
BASE_URL = "https://quillfern.example"
# The layout's htmx attributes are no HTML's, and the only errors allowed.
HX_ATTRIBUTE = re.compile(r"^Attribute “hx-[a-z-]+” not allowed on element “[a-z]+” at this point\.$")
ATOM = "{http://www.w3.org/2005/Atom}"
# Addresses without a page: unknown, a page in the other language only, a
# page's folder where its slug differs, and no such tag.
MISSING = ["/de/nothing-here", "/en/nothing-here", "/de/workshop", "/de/river", "/de/tags/nothing"]
# The search's pages: without a query, with results (dated, marked), none.
SEARCHES = ["/de/suche", "/de/suche?q=Garten+Fluss", "/en/search?q=the+frost",
            "/en/search?q=%3Cb%3E%22x%22", "/de/suche?q=nichtsdergleichen"]


def wrapped(lang, title, body):
    """A fragment or a feed's entry as the document that shows it."""
    return (f'<!doctype html><html lang="{lang}"><head><meta charset="utf-8"><title>{title}</title>'
            f"</head><body><main>{body}</main></body></html>")


class CheckedSiteTest(ServerTestCase):
    def get(self, path, hx=False, status=200):
        resp = self.request("GET", path, [("HX-Request", "true")] if hx else [])
        self.assertEqual(resp.status, status, path)
        return resp.body.decode("utf-8")

    def pages(self):
        """The local paths of every address of the sitemap."""
        root = ET.fromstring(self.request("GET", "/sitemap.xml").body)
        locs = [loc.text for loc in root.iter("{http://www.sitemaps.org/schemas/sitemap/0.9}loc")]
        self.assertTrue(all(l.startswith(BASE_URL + "/") for l in locs), locs)
        return [l[len(BASE_URL):] for l in locs]

    def feeds(self):
        """The Atom feeds the site serves: those the home pages name, and
        /<lang>/feed.xml where it is one."""
        found = set()
        for lang in ("de", "en"):
            for m in re.finditer(r"<link [^>]*>", self.get(f"/{lang}/")):
                if 'type="application/atom+xml"' in m.group(0):
                    href = re.search(r'href="([^"]*)"', m.group(0)).group(1)
                    found.add(urllib.parse.urlsplit(html.unescape(href)).path)
            resp = self.request("GET", f"/{lang}/feed.xml")
            if resp.status == 200 and resp.body.lstrip().startswith(b"<?xml"):
                found.add(f"/{lang}/feed.xml")
        return sorted(found)

    def documents(self):
        """name -> (HTML, whether it is a whole page), for every answer to check."""
        docs = {}
        for path in self.pages():
            lang = path.split("/")[1]
            docs[f"page{path}"] = (self.get(path), True)
            frag = self.get(path, hx=True)
            m = re.match(r"<title>(.*?)</title>", frag, re.S)
            self.assertIsNotNone(m, path)
            docs[f"fragment{path}"] = (wrapped(lang, m.group(1), frag[m.end():]), False)
        for path in SEARCHES:
            lang = path.split("/")[1]
            docs[f"search{path}"] = (self.get(path), True)
            frag = self.get(path, hx=True)
            m = re.match(r"<title>(.*?)</title>", frag, re.S)
            docs[f"search-fragment{path}"] = (wrapped(lang, m.group(1), frag[m.end():]), False)
        for path in MISSING:
            lang = path.split("/")[1]
            docs[f"missing{path}"] = (self.get(path, status=404), True)
            frag = self.get(path, hx=True, status=404)
            m = re.match(r"<title>(.*?)</title>", frag, re.S)
            docs[f"missing-fragment{path}"] = (wrapped(lang, m.group(1), frag[m.end():]), False)
        for path in self.feeds():
            feed = ET.fromstring(self.request("GET", path).body)
            self.assertEqual(feed.tag, ATOM + "feed", path)
            lang = feed.get("{http://www.w3.org/XML/1998/namespace}lang") or path.split("/")[1]
            for i, entry in enumerate(feed.findall(ATOM + "entry")):
                content = entry.find(ATOM + "content")
                if content is None:
                    content = entry.find(ATOM + "summary")
                if content is None or content.get("type") != "html":
                    continue
                title = html.escape(entry.findtext(ATOM + "title") or "")
                docs[f"feed{path}/{i}"] = (wrapped(lang, title, content.text or ""), False)
        return docs

    def test_every_answer_passes_the_nu_html_checker(self):
        docs = self.documents()
        with tempfile.TemporaryDirectory(prefix="quillfern-vnu-") as tmp:
            files = {}
            for i, (name, (text, _)) in enumerate(sorted(docs.items())):
                files[name] = os.path.join(tmp, f"{i:03}.html")
                with open(files[name], "w", encoding="utf-8") as f:
                    f.write(text)
            proc = subprocess.run(["java", "-jar", VNU, "--format", "json", "--exit-zero-always",
                                   *files.values()], capture_output=True, text=True, timeout=240)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        by_file = {"file:" + path: name for name, path in files.items()}
        messages = json.loads(proc.stderr)["messages"]
        errors = [(by_file.get(m.get("url"), m.get("url")), m["message"]) for m in messages
                  if m["type"] in ("error", "non-document-error")]
        self.assertEqual([e for e in errors if not HX_ATTRIBUTE.match(e[1])], [])
        # It read every page and fragment: each has the body's hx-boost, or
        # the language links' hx-swap-oob.
        for attribute, whole in (("hx-boost", True), ("hx-swap-oob", False)):
            seen = {name for name, message in errors if f"“{attribute}”" in message}
            self.assertEqual(seen, {name for name, (_, w) in docs.items()
                                    if w == whole and not name.startswith("feed")}, attribute)

    def test_linkchecker_finds_no_broken_link(self):
        origin = f"http://127.0.0.1:{self.server.port}"
        # One broken address of its own, so that a run that checks nothing fails.
        broken = origin + "/de/nothing-here"
        starts = [origin + "/"] + [origin + p for p in self.pages() + SEARCHES] + [broken]
        # Anything but this server is only syntax checked: no request leaves
        # the machine. No configuration but this (a user's could change what
        # is checked); linkchecker asks one host at most ten times a second,
        # so the run takes its 10 to 15 seconds.
        proc = subprocess.run(
            ["linkchecker", "--config", os.devnull, "--no-status", "--verbose", "--output", "csv",
             "--ignore-url", "^(?!" + re.escape(origin + "/") + ")", *starts],
            capture_output=True, text=True, timeout=240)
        self.assertIn(proc.returncode, (0, 1), proc.stderr)
        lines = [l for l in proc.stdout.splitlines() if l and not l.startswith("#")]
        rows = [dict(zip(lines[0].split(";"), l.split(";"))) for l in lines[1:]]
        failed = sorted({(r["url"], r["result"]) for r in rows if r["valid"] != "True"})
        self.assertEqual(failed, [(broken, "404 Not Found")], proc.stdout)
        checked = {r["url"] for r in rows if r["valid"] == "True" and r["result"] != "filtered"}
        for path in self.pages() + ["/css/output.css", "/garden/cover-800w.jpg",
                                    "/notes/aussaat.txt", "/favicon.png",
                                    "/de/tags/gaerten/feed.xml"]:
            self.assertIn(origin + path, checked)
