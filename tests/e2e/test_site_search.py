"""The search of the server built with the example site (examples/site):
for each language a table of queries and the address of their first hit,
the page of results whole and as a fragment, its pages, what an odd query
gets, and that no query reaches the log, nor while 1,000 clients attack the
server's memory and an ordinary one searches (tests/load/reliability.py)."""

import html
import html.parser
import os
import re
import sys
import urllib.parse
import unittest

from harness import ServerTestCase, binary

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "load"))
import reliability  # noqa: E402

NAME = "Quillfern Garden"
HTML = "text/html; charset=utf-8"
SEARCH = {"de": "/de/suche", "en": "/en/search"}
LONG = "Garten" + " " * 250 + "Schwemmholz"  # the second word lies past the first 200 bytes
MANY = " ".join(["Garten"] * 12 + ["Schwemmholz"])  # the 13th word does not count

# query -> the address of the first hit; None: nothing matches; "": no
# query, the form alone.
FIRST_HIT = {
    "de": [
        ("Baeume", "/de/frost"),        # an umlaut spelt out finds it written
        ("Bäume", "/de/frost"),         # and the other way round
        ("BÄUME", "/de/frost"),
        ("Gärten", "/de/garden"),       # a plural found by its stem
        ("Brü", "/de/am-fluss"),        # the start of "Brücke", while typing
        ("DictReader", "/de/notes"),    # only in a code block
        ("Fluss Garten", "/de/am-fluss"),  # both its tags, one in its title too
        ("Küche", "/de/notes"),         # only in a tag's label, "Küche & Vorrat"
        ("Kueche", "/de/notes"),
        ("squash", None),               # a word of the English pages
        ("Flussdorf", None),            # only in the Impressum, which says "search: false"
        ("Schwemmholz Kies", None),     # every word must be on the page
        (LONG, "/de/garden"),
        (MANY, "/de/garden"),
        ("", ""),
        ("  ", ""),
    ],
    "en": [
        ("running", "/en/notes"),       # "run"
        ("rises", "/en/by-the-river"),
        ("gardens", "/en/garden"),
        ("willo", "/en/by-the-river"),  # the start of "willows", while typing
        ("DictReader", "/en/notes"),
        ("workbench", "/en/workshop"),
        ("pantry", "/en/notes"),        # only in a tag's label, "Kitchen and pantry"
        ("Schwemmholz", None),          # a word of the German pages
        ("Flussdorf", "/en/impressum"), # the English legal notice is searched
        ("river garden", "/en/by-the-river"),
        (LONG.replace("Garten", "garden"), "/en/garden"),
        ("", ""),
    ],
}


class Results(html.parser.HTMLParser):
    """The parts of a page of results that a reader sees; `tags`, for each
    hit, its tags' labels and links."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.hits, self.count, self.title, self.field, self.links = [], None, None, None, {}
        self.marks, self.pager, self.tags = [], [], []
        self._in = None
        self._in_tags = False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = a.get("class", "")
        if tag == "title":
            self._in = "title"
        elif tag == "ul" and cls == "search-tags":
            self._in_tags = True
        elif tag == "a" and self._in_tags:
            self.tags[-1].append(["", a["href"]])
            self._in = "tag"
        elif tag == "p" and cls == "search-count":
            self._in = "count"
        elif tag == "input" and a.get("name") == "q":
            self.field = a.get("value")
        elif tag == "a" and "data-no-translate" in a:
            self.links[a["hreflang"]] = a["href"]
        elif tag == "a" and a.get("rel") in ("prev", "next"):
            self.pager.append((a["rel"], a["href"]))
        elif tag == "mark":
            self._in = "mark"
        elif tag == "a" and self._in == "h2":
            self.hits.append(a["href"])
            self.tags.append([])
        elif tag == "h2":
            self._in = "h2"

    def handle_endtag(self, tag):
        if tag == "ul":
            self._in_tags = False
        elif tag == "a" and self._in == "tag":
            self._in = None
        if tag in ("title", "p", "mark", "h2"):
            self._in = None if self._in != "h2" or tag == "h2" else self._in

    def handle_data(self, data):
        if self._in == "title" and self.title is None:
            self.title = data
        elif self._in == "count":
            self.count = (self.count or "") + data
        elif self._in == "mark":
            self.marks.append(data)
        elif self._in == "tag":
            self.tags[-1][-1][0] += data


class SiteSearchTest(ServerTestCase):
    def search(self, lang, query=None, page=None, hx=False, status=200, raw=None, headers=()):
        params = raw if raw is not None else urllib.parse.urlencode(
            [(k, v) for k, v in (("q", query), ("page", page)) if v is not None])
        target = SEARCH[lang] + ("?" + params if params else "")
        hdrs = [("HX-Request", "true")] if hx else []
        resp = self.request("GET", target, hdrs + list(headers))
        self.assertEqual(resp.status, status, target)
        self.assertEqual(resp.header("Content-Type"), HTML, target)
        return resp, resp.body.decode("utf-8")

    def test_each_query_finds_its_page_first(self):
        for lang, cases in FIRST_HIT.items():
            for query, first in cases:
                with self.subTest(lang=lang, query=query[:40]):
                    _, doc = self.search(lang, query)
                    r = Results(doc)
                    if first == "":
                        self.assertIsNone(r.count)
                        self.assertEqual(r.hits, [])
                        self.assertEqual(r.field, "")
                    elif first is None:
                        self.assertEqual(r.hits, [])
                        self.assertRegex(r.count, r"^(Keine Seite passt zu|No page matches) ")
                    else:
                        self.assertTrue(r.hits, doc)
                        self.assertEqual(r.hits[0], first)
                        n = len(r.hits)
                        want = {"de": f"{n} Ergebnis{'se' if n > 1 else ''} für",
                                "en": f"{n} result{'s' if n > 1 else ''} for"}[lang]
                        self.assertTrue(r.count.startswith(want), r.count)

    def test_the_whole_page_and_its_fragment(self):
        resp, doc = self.search("de", "Bäume Ufer")
        self.assertEqual(resp.all("Vary"), ["HX-Trigger", "HX-Request, HX-History-Restore-Request"])
        self.assertIsNone(resp.header("Content-Length"))
        r = Results(doc)
        self.assertTrue(doc.startswith('<!doctype html><html lang="de">'))
        self.assertEqual(r.title, f"Bäume Ufer – Suche – {NAME}")
        self.assertEqual(r.count, "1 Ergebnis für „Bäume Ufer“")
        self.assertEqual(r.field, "Bäume Ufer")
        self.assertEqual(r.links, {"de": "/de/suche?q=B%C3%A4ume+Ufer",
                                   "en": "/en/search?q=B%C3%A4ume+Ufer"})
        self.assertEqual(r.hits, ["/de/frost"])
        self.assertEqual(sorted(set(r.marks)), ["Bäume", "Ufer"])
        self.assertIn('<time datetime="2026-11-18">18. November 2026</time>', doc)
        self.assertIn('<a class="p-2 text-white hover:underline" href="/de/impressum">', doc)
        # The fragment: its title, links and form out of band, then main's content.
        _, frag = self.search("de", "Bäume Ufer", hx=True)
        self.assertTrue(frag.startswith(f"<title>Bäume Ufer – Suche – {NAME}</title>"
                                        '<nav id="languages" hx-swap-oob="true"'), frag[:200])
        self.assertIn('<form id="search" role="search"', frag)
        self.assertIn('hx-swap-oob="true" class="search-form"', frag)
        self.assertTrue(doc.endswith(frag[frag.index("</form>") + 7:] + "</main></body></html>"))
        # Asked for by the form, it leaves the form alone, its query being typed.
        _, typed = self.search("de", "Bäume Ufer", hx=True, headers=[("HX-Trigger", "search")])
        self.assertNotIn("<form", typed)
        self.assertEqual(typed[typed.index("</nav>") + 6:], frag[frag.index("</form>") + 7:])
        # Restoring a history entry gets the whole page.
        _, restore = self.search("de", "Bäume Ufer", hx=True,
                                 headers=[("HX-History-Restore-Request", "true")])
        self.assertEqual(restore, doc)
        # English dates and texts on the English side.
        _, en = self.search("en", "frost")
        self.assertIn('<time datetime="2026-11-18">18 November 2026</time>', en)
        self.assertEqual(Results(en).count, "2 results for “frost”")

    def test_a_hit_shows_its_tags_as_links_to_their_pages(self):
        cases = [
            ("de", "Bäume Ufer", "/de/frost", [["Gärten", "/de/tags/gaerten"],
                                               ["Fluss", "/de/tags/fluss"],
                                               ["Winter", "/de/tags/winter"]]),
            ("en", "pantry", "/en/notes", [["Gardens", "/en/tags/gardens"],
                                           ["Kitchen and pantry", "/en/tags/kitchen-and-pantry"]]),
            ("en", "workbench", "/en/workshop", [["Tools", "/en/tags/tools"],
                                                 ["Gardens", "/en/tags/gardens"]]),
            ("en", "Flussdorf", "/en/impressum", []),  # a page without tags
        ]
        for lang, query, hit, tags in cases:
            with self.subTest(lang=lang, query=query):
                for hx in (False, True):
                    _, doc = self.search(lang, query, hx=hx)
                    r = Results(doc)
                    self.assertEqual(r.hits[0], hit)
                    self.assertEqual(r.tags[0], tags)
                    label = {"de": "Schlagwörter", "en": "Tags"}[lang]
                    self.assertEqual(f'<ul class="search-tags" aria-label="{label}">' in doc,
                                     bool(tags))
                # Each leads to its tag's page, which has the hit among its
                # tiles, on one of its pages.
                for label, href in tags:
                    shown, at = [], href
                    while at:
                        resp = self.request("GET", at)
                        self.assertEqual(resp.status, 200, at)
                        page = resp.body.decode()
                        self.assertIn(f">{html.escape(label, quote=False)}</h1>", page)
                        shown += re.findall(r'<a class="flex [^"]*"(?: style="[^"]*")? href="([^"]*)"',
                                            page)
                        at = (re.findall(r'<a rel="next" href="([^"]*)"', page) or [None])[0]
                    self.assertIn(hit, shown, href)

    def test_the_form_in_every_page_and_the_page_without_a_query(self):
        for lang, path in SEARCH.items():
            with self.subTest(lang=lang):
                page = self.request("GET", f"/{lang}/").body.decode()
                form = re.search(r'<form id="search" role="search" method="get" action="([^"]*)"'
                                 r'[^>]*><label><span class="search-label">[^<]+</span>'
                                 r'<input type="search" name="q" value=""', page)
                self.assertIsNotNone(form, page)
                self.assertEqual(form.group(1), path)
                self.assertIn(f'hx-get="{path}" hx-trigger="input changed delay:300ms, submit" '
                              'hx-push-url="true"', page)
                # Without a query, the page that sitegen made: the same bytes.
                _, empty = self.search(lang, "")
                self.assertEqual(empty, self.search(lang, raw="q=")[1])
                r = Results(empty)
                self.assertEqual(r.title, f"{'Suche' if lang == 'de' else 'Search'} – {NAME}")
                self.assertEqual(r.links, {"de": "/de/suche", "en": "/en/search"})
        # Each language's name is the other's 404, as any address without a page.
        self.assertEqual(self.request("GET", "/en/suche?q=Garten").status, 404)
        self.assertEqual(self.request("GET", "/de/search?q=Garten").status, 404)

    def test_a_shared_link_shows_the_search_whatever_its_query(self):
        meta = re.compile(r'<meta (?:property|name)="((?:og|twitter):[a-z:_]+)" content="([^"]*)">')
        base = "https://quillfern.example"
        for lang, query in [("de", ""), ("de", "Bäume"), ("en", "river"), ("en", "nothingatall")]:
            with self.subTest(lang=lang, query=query):
                other = "en" if lang == "de" else "de"
                want = [
                    ("og:title", {"de": "Suche", "en": "Search"}[lang]),
                    ("og:description", {"de": "Die Seiten dieser Website, nach ihren Wörtern "
                                              "durchsucht.",
                                        "en": "The pages of this site, searched by their words."}[lang]),
                    ("og:type", "website"),
                    ("og:url", base + SEARCH[lang]),
                    ("og:site_name", NAME),
                    ("og:locale", {"de": "de_DE", "en": "en_US"}[lang]),
                    ("og:locale:alternate", {"de": "de_DE", "en": "en_US"}[other]),
                    ("twitter:card", "summary"),
                ]
                _, doc = self.search(lang, query)
                self.assertEqual(meta.findall(doc[:doc.index("</head>")]), want)
                _, frag = self.search(lang, query, hx=True)
                self.assertEqual(meta.findall(frag), [])

    def test_pages_of_results_and_past_the_last(self):
        # A word of most pages.
        _, doc = self.search("en", "the")
        r = Results(doc)
        total = int(r.count.split()[0])
        self.assertGreaterEqual(total, 5)
        self.assertEqual(len(r.hits), min(total, 10))
        self.assertEqual(r.pager, [])
        for query, page, status in [("the", "2", 404), ("the", "0", 404), ("the", "x", 404),
                                    ("the", "-1", 404), ("the", "99999999999", 404),
                                    ("the", "1", 200), ("", "2", 404), ("nothingatall", "1", 200),
                                    ("nothingatall", "2", 404)]:
            with self.subTest(query=query, page=page):
                resp, body = self.search("en", query, page, status=status)
                if status == 404:
                    self.assertIn("<title>Page not found – ", body)

    def test_odd_queries_get_an_answer(self):
        cases = [
            ("q=%00%01Garten%7F%C2%85", "Garten"),            # NUL and controls separate words
            ("q=%FF%FEGarten%C3", "Garten"),                  # invalid UTF-8 too
            ("q=%3Cscript%3Ealert(1)%3C/script%3E", "<script>alert(1)</script>"),
            ("q=Garten&q=Fluss", "Garten"),                   # the first q
            ("q=%E2%80%8B%E2%80%8B", "\u200b\u200b"),
            ("q=%zz&page=1", ""),                             # a malformed escape: no q
            ("Q=Garten", ""),
            ("q=" + "%C3%A4" * 150, "ä" * 100),               # 200 bytes, whole characters
        ]
        for raw, shown in cases:
            with self.subTest(raw=raw[:40]):
                _, doc = self.search("de", raw=raw)
                self.assertEqual(Results(doc).field, shown)
                self.assertNotIn("<script>alert", doc)
                self.assertNotIn("\x00", doc)

    def test_no_query_in_the_log(self):
        since = self.mark()
        secret = "Geheimwort4711"
        self.search("de", secret)
        self.search("de", secret, hx=True)
        self.search("en", secret, page="3", status=404)
        self.assertEqual(self.request("GET", f"/de/suche?q={secret}",
                                      [("HX-Request", "true")]).status, 200)
        end = self.after_every_worker("SENTINEL", since)
        lines = self.server.log()[since:end]
        self.assertTrue(any(l.text.startswith("request method=GET path=/suche ") for l in lines))
        self.assertEqual([l.raw for l in lines if secret in l.raw], [])
        self.assertEqual([l for l in self.server.stdout_lines() if secret.encode() in l], [])


class SearchUnderAttackTest(unittest.TestCase):
    def test_the_search_answers_through_the_memory_attack(self):
        reliability.raise_nofile(4096)
        srv = reliability.Server(binary(), nofile=4096)
        try:
            got = reliability.memory_attack(srv, 1000, target=reliability.PROBE_SEARCH)
            log = srv.log()
        finally:
            srv.stop()
        msg = str(got)
        self.assertTrue(got["alive"], msg)
        self.assertGreater(got["refused_503"], 0, msg)
        self.assertLess(got["peak_rss_mib"] - got["idle_rss_mib"], 192, msg)
        self.assertEqual(got["ordinary"]["failed"], 0, msg)
        self.assertGreater(got["ordinary"]["answered"], 0, msg)
        # Its requests are in the log, by their path alone.
        self.assertTrue(any("request method=GET path=/suche " in l for l in log), log[-5:])
        self.assertEqual([l for l in log if reliability.PROBE_SEARCH_WORD in l], [])


if __name__ == "__main__":
    unittest.main()
