"""The server built with the example site (examples/site, the site preset):
its pages in both languages, at their folder's name or at a slug of their
own, the addresses without a page, the fragments, the sitemap and
robots.txt, the pictures in their widths, the pages' own files, dates, home
texts, menus, headings with addresses, the links to the feeds
(test_site_feed.py reads the feeds), the tags, the fields of a shared link,
and what stays as in the default build."""

import html
import html.parser
import os
import re
import struct
import subprocess
import unittest
import xml.etree.ElementTree as ET

from harness import REPO, ServerTestCase, binary

SITE = os.path.join(REPO, "examples", "site")
NAME = "Quillfern Garden"
HTML = "text/html; charset=utf-8"

# The example's pages: uid -> {lang: title}, and each home page's tiles.
PAGES = {
    "garden": {"de": "Der Garten", "en": "The garden"},
    "river": {"de": "Am Fluss", "en": "By the river"},
    "notes": {"de": "Notizen", "en": "Notes"},
    "frost": {"de": "Der erste Frost", "en": "The first frost"},
    "workshop": {"en": "The workshop"},
    "impressum": {"de": "Impressum", "en": "Legal notice"},
    "datenschutz": {"de": "Datenschutz", "en": "Privacy"},
}
# A page's own address in a language, where it is not its folder's name.
SLUGS = {("de", "river"): "am-fluss", ("en", "river"): "by-the-river"}


def at(lang, uid):
    """The address of the page `uid` in `lang`."""
    return f"/{lang}/{SLUGS.get((lang, uid), uid)}"


# By weight, then the newest first, then title: "frost" and "notes" weigh
# the same, and "frost" is the newer. Three tiles to a page.
TILES = {"de": ["garden", "river", "frost", "notes", "datenschutz", "impressum"],
         "en": ["garden", "river", "frost", "notes", "workshop", "impressum", "datenschutz"]}
PER_PAGE = 3


def tiles_path(lang, number):
    return f"/{lang}/" if number == 1 else f"/{lang}/page/{number}"
# The menu's links in the footer of every page of a language.
MENU = {"de": [("/de/impressum", "Impressum"), ("/de/datenschutz", "Datenschutz")],
        "en": [("/en/impressum", "Legal notice"), ("/en/datenschutz", "Privacy")]}
# The dated pages' dates as their pages show them.
DATES = {
    ("de", "frost"): [("2026-11-18", "18. November 2026")],
    ("en", "frost"): [("2026-11-18", "18 November 2026")],
    ("de", "notes"): [("2026-03-01", "1. März 2026"), ("2026-05-20", "20. Mai 2026")],
    ("en", "notes"): [("2026-03-01", "1 March 2026"), ("2026-05-20", "20 May 2026")],
}
# The tags: key -> {lang: (slug, label, its pages in the home page's order)},
# and the keys of each page's tags as its files name them.
TAGS = {
    "garten": {"de": ("gaerten", "Gärten", ["garden", "river", "frost", "notes"]),
               "en": ("gardens", "Gardens", ["garden", "river", "frost", "notes", "workshop"])},
    "fluss": {"de": ("fluss", "Fluss", ["river", "frost"]),
              "en": ("river", "River", ["river", "frost"])},
    "winter": {"de": ("winter", "Winter", ["frost"]), "en": ("winter", "Winter", ["frost"])},
    "vorrat": {"de": ("kueche-vorrat", "Küche & Vorrat", ["notes"]),
               "en": ("kitchen-and-pantry", "Kitchen and pantry", ["notes"])},
    "werkzeug": {"en": ("tools", "Tools", ["workshop"])},
}
PAGE_TAGS = {"garden": ["garten"], "river": ["garten", "fluss"],
             "frost": ["garten", "fluss", "winter"], "notes": ["garten", "vorrat"],
             "workshop": ["werkzeug", "garten"]}
# Each list of tags: the most pages first, then by label.
TAG_LISTS = {"de": ["garten", "fluss", "vorrat", "winter"],
             "en": ["garten", "fluss", "vorrat", "werkzeug", "winter"]}


def tag_path(lang, slug, number=1):
    return f"/{lang}/tags/{slug}" + (f"/page/{number}" if number > 1 else "")


HOME = {
    "de": ("Quillfern Garden – ein Garten am Fluss",
           "Ein kleiner Garten am Fluss, in Bildern und Notizen, durch das Jahr."),
    "en": ("Quillfern Garden – a garden by the river",
           "A small garden by the river, in pictures and notes, through the year."),
}


class Tags(html.parser.HTMLParser):
    """The start tags of a document with their attributes, and its text by tag."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tags, self.text, self._open = [], {}, []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        self._open.append(tag)

    def handle_endtag(self, tag):
        if tag in self._open:
            while self._open.pop() != tag:
                pass

    def handle_data(self, data):
        if self._open:
            self.text.setdefault(self._open[-1], []).append(data)

    def all(self, tag):
        return [a for t, a in self.tags if t == tag]

    def first_text(self, tag):
        return "".join(self.text.get(tag, [""])[:1])


def picture_size(data):
    """The width and height that a PNG, JPEG or WebP file says it has."""
    if data.startswith(b"\x89PNG"):
        return struct.unpack(">II", data[16:24])
    if data.startswith(b"RIFF") and data[8:12] == b"WEBP":
        kind = data[12:16]
        if kind == b"VP8X":
            return (int.from_bytes(data[24:27], "little") + 1,
                    int.from_bytes(data[27:30], "little") + 1)
        if kind == b"VP8 ":
            w, h = struct.unpack("<HH", data[26:30])
            return w & 0x3FFF, h & 0x3FFF
        if kind == b"VP8L":
            b = int.from_bytes(data[21:25], "little")
            return (b & 0x3FFF) + 1, ((b >> 14) & 0x3FFF) + 1
    if data.startswith(b"\xff\xd8"):
        i = 2
        while i < len(data):
            marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack(">HH", data[i + 5:i + 9])
                return w, h
            i += 2 + length
    raise AssertionError(f"not a picture: {data[:16]!r}")


class SitePagesTest(ServerTestCase):
    def page(self, target, hx=False, status=200):
        resp = self.request("GET", target, [("HX-Request", "true")] if hx else [])
        self.assertEqual(resp.status, status, target)
        self.assertEqual(resp.header("Content-Type"), HTML, target)
        self.assertEqual(resp.header("Vary"), "HX-Request, HX-History-Restore-Request")
        return resp.body.decode("utf-8")

    def nav(self, doc):
        return {a["hreflang"]: a["href"] for a in Tags(doc).all("a") if "data-no-translate" in a}

    def test_home_pages_list_their_languages_pages_by_weight(self):
        for lang, tiles in TILES.items():
            with self.subTest(lang=lang):
                doc = self.page(f"/{lang}/")
                tags = Tags(doc)
                self.assertTrue(doc.startswith(f'<!doctype html><html lang="{lang}">'))
                self.assertEqual(tags.first_text("title"), HOME[lang][0])
                self.assertIn({"name": "description", "content": HOME[lang][1]}, tags.all("meta"))
                imgs = tags.all("img")
                self.assertEqual([i.get("fetchpriority") for i in imgs], ["high", None, None])
                self.assertEqual([i.get("loading") for i in imgs], [None, "lazy", "lazy"])
                self.assertEqual(self.nav(doc), {"de": "/de", "en": "/en"})
                self.assertIn(f'<a class="text-white text-2xl" href="/">{NAME}</a>', doc)

    def test_the_home_pages_tiles_go_on_over_pages_of_their_own(self):
        for lang, tiles in TILES.items():
            pages = -(-len(tiles) // PER_PAGE)
            for number in range(1, pages + 1):
                with self.subTest(lang=lang, number=number):
                    tags = Tags(self.page(tiles_path(lang, number)))
                    shown = tiles[(number - 1) * PER_PAGE:number * PER_PAGE]
                    links = [a["href"] for a in tags.all("a") if "h-full" in a.get("class", "")]
                    self.assertEqual(links, [at(lang, uid) for uid in shown])
                    self.assertEqual(tags.text["h2"], [PAGES[uid][lang] for uid in shown])
                    rel = {a["rel"]: a["href"] for a in tags.all("a") if "rel" in a}
                    self.assertEqual(rel.get("prev"), tiles_path(lang, number - 1) if number > 1 else None)
                    self.assertEqual(rel.get("next"), tiles_path(lang, number + 1) if number < pages else None)
        # German has two pages of tiles, English three.
        self.assertEqual(self.nav(self.page("/en/page/2")), {"de": "/de/page/2", "en": "/en/page/2"})
        self.assertEqual(self.nav(self.page("/en/page/3")), {"de": "/de", "en": "/en/page/3"})
        self.page("/de/page/3", status=404)

    def test_pages_in_each_of_their_languages(self):
        for uid, titles in PAGES.items():
            for lang, title in titles.items():
                with self.subTest(uid=uid, lang=lang):
                    doc = self.page(at(lang, uid))
                    tags = Tags(doc)
                    self.assertEqual(tags.first_text("title"), f"{title} – {NAME}")
                    self.assertEqual(tags.first_text("h1"), title)
                    descriptions = [m["content"] for m in tags.all("meta") if m.get("name") == "description"]
                    self.assertEqual(len(descriptions), 1)
                    # The language links lead to the page, at its address in each
                    # language, or home where it lacks the language.
                    self.assertEqual(self.nav(doc), {
                        other: at(other, uid) if other in titles else f"/{other}"
                        for other in ("de", "en")})

    def test_markdown_features_of_the_example(self):
        garden = self.page("/en/garden")
        self.assertIn("<th>Bed</th>", garden)
        self.assertIn("<del>every year</del>", garden)
        self.assertIn('<a href="/en/by-the-river">By the river</a>', garden)
        river = self.page("/de/am-fluss")
        self.assertIn('<aside class="text-justify">\n<p><strong>Pegel:</strong>', river)
        notes = self.page("/de/notes")
        self.assertIn('<a href="/notes/aussaat.txt">Textdatei zum Herunterladen</a>', notes)

    def test_code_is_highlighted_in_the_sites_colours(self):
        for lang in ("de", "en"):
            with self.subTest(lang=lang):
                notes = self.page(f"/{lang}/notes")
                blocks = re.findall(r'<pre><code class="language-(\w+)">(.*?)</code></pre>', notes, re.S)
                self.assertEqual([b[0] for b in blocks], ["python", "sh", "yaml"])
                python, sh, yaml = (b[1] for b in blocks)
                self.assertTrue(python.startswith('<span class="hl-preproc">import</span> csv\n'), python)
                self.assertIn('<span class="hl-keyword">def</span> due(', python)
                self.assertIn('<span class="hl-string">&#34;utf-8&#34;</span>', python)
                self.assertIn('<span class="hl-comment"># ', sh)
                self.assertIn('<span class="hl-number">5</span>', yaml)
                # What a reader sees is the code as written.
                shown = html.unescape(re.sub(r"<[^>]+>", "", python))
                self.assertIn('if row["Monat"] == month:\n', shown)
        css = self.request("GET", "/css/output.css")
        self.assertEqual(css.header("Content-Type"), "text/css; charset=utf-8")
        with open(os.path.join(REPO, "web", "static", "css", "output.css"), "rb") as f:
            builtin = f.read()
        self.assertTrue(css.body.startswith(builtin))
        for cls in (b"hl-keyword", b"hl-string", b"hl-comment", b"hl-number"):
            self.assertIn(b"." + cls + b"{color:#", css.body[len(builtin):])

    def test_aliases_lead_to_their_pages(self):
        cases = [("/aussaat.html", "/de/notes"), ("/sowing.html", "/en/notes"),
                 ("/blog/2019/sowing/", "/en/notes"), ("/fluss.html", "/de/am-fluss")]
        for target, location in cases:
            for method in ("GET", "HEAD"):
                with self.subTest(target=target, method=method):
                    resp = self.request(method, target)
                    self.assertEqual((resp.status, resp.header("Location")), (301, location))
        # The alias alone: without its slash the language redirect has it.
        self.assertEqual(self.request("GET", "/blog/2019/sowing").header("Location"),
                         "/de/blog/2019/sowing")
        since = self.mark()
        self.request("GET", "/sowing.html")
        self.assert_request_logged(since, "GET", "/sowing.html")
        registered = [l.text for l in self.server.log() if l.text.startswith("registering alias")]
        self.assertEqual(registered, [
            "registering alias path=/aussaat.html target=/de/notes",
            "registering alias path=/blog/2019/sowing/ target=/en/notes",
            "registering alias path=/fluss.html target=/de/am-fluss",
            "registering alias path=/sowing.html target=/en/notes",
        ])

    def test_addresses_without_a_page_answer_404_in_the_sites_layout(self):
        river = {"de": "/de/am-fluss", "en": "/en/by-the-river"}
        home = {"de": "/de", "en": "/en"}
        cases = [
            ("/de/workshop", "de", {"de": "/de", "en": "/en/workshop"}, ["/en/workshop"]),
            ("/de/idea", "de", home, []),
            ("/en/idea", "en", home, []),
            ("/en/nothing-here", "en", home, []),
            # A page's folder, and its slug in the other language, say where it is.
            ("/de/river", "de", river, ["/de/am-fluss"]),
            ("/en/river", "en", river, ["/en/by-the-river"]),
            ("/de/by-the-river", "de", river, ["/de/am-fluss"]),
            # No such tag, and no such page of a tag's tiles.
            ("/de/tags/nothing", "de", home, []),
            ("/de/tags/gaerten/page/3", "de", home, []),
            ("/en/tags/gardens/page/1", "en", home, []),
            ("/de/tags/tools", "de", home, []),
        ]
        for target, lang, nav, elsewhere in cases:
            for hx in (False, True):
                with self.subTest(target=target, hx=hx):
                    doc = self.page(target, hx=hx, status=404)
                    tags = Tags(doc)
                    title = {"de": "Seite nicht gefunden", "en": "Page not found"}[lang]
                    self.assertEqual(tags.first_text("title"), f"{title} – {NAME}")
                    self.assertEqual(tags.first_text("h1"), title)
                    self.assertEqual(self.nav(doc), nav)
                    prose = [a["href"] for a in tags.all("a")
                             if "data-no-translate" not in a and "text-2xl" not in a.get("class", "")]
                    self.assertEqual(prose, elsewhere + [f"/{lang}"] + [u for u, _ in MENU[lang]])
                    self.assertEqual(doc.startswith("<!doctype html>"), not hx)
        head = self.request("HEAD", "/de/idea")
        self.assertEqual(head.status, 404)

    def test_fragments_start_with_the_title_and_the_language_links(self):
        doc = self.page("/en/workshop", hx=True)
        self.assertTrue(doc.startswith(f"<title>The workshop – {NAME}</title>"
                                       '<nav id="languages" hx-swap-oob="true" class="flex gap-2 p-2">'),
                        doc[:200])
        self.assertEqual(self.nav(doc), {"de": "/de", "en": "/en/workshop"})
        # Then the header's search form, swapped in out of band too.
        form = doc[doc.index("</nav>") + 6:doc.index("</form>") + 7]
        self.assertTrue(form.startswith('<form id="search" role="search" method="get" '
                                        'action="/en/search"'), form)
        self.assertIn('hx-swap-oob="true"', form)
        self.assertNotIn("<main", doc)
        full = self.page("/en/workshop")
        self.assertTrue(full.endswith(doc[doc.index("</form>") + 7:] + "</main></body></html>"))

    def test_sitemap_names_every_page_in_each_language(self):
        resp = self.request("GET", "/sitemap.xml")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.header("Content-Type"), "application/xml")
        ns = {"s": "http://www.sitemaps.org/schemas/sitemap/0.9", "x": "http://www.w3.org/1999/xhtml"}
        base = "https://quillfern.example"
        root = ET.fromstring(resp.body)
        urls = {}
        for url in root.findall("s:url", ns):
            urls[url.find("s:loc", ns).text] = {
                l.get("hreflang"): l.get("href") for l in url.findall("x:link", ns)}
        want = {f"{base}/de/": {"de": f"{base}/de/", "en": f"{base}/en/"},
                f"{base}/en/": {"de": f"{base}/de/", "en": f"{base}/en/"}}
        for lang in ("de", "en"):  # the later pages of tiles
            for number in range(2, -(-len(TILES[lang]) // PER_PAGE) + 1):
                want[base + tiles_path(lang, number)] = {
                    l: base + tiles_path(l, number) for l in ("de", "en")
                    if len(TILES[l]) > (number - 1) * PER_PAGE}
        for uid, titles in PAGES.items():
            for lang in titles:
                want[base + at(lang, uid)] = {l: base + at(l, uid) for l in titles}
        # Both lists of tags, and every page of every tag's tiles.
        for lang in ("de", "en"):
            want[f"{base}/{lang}/tags"] = {l: f"{base}/{l}/tags" for l in ("de", "en")}
        for key, labels in TAGS.items():
            for lang, (slug, _, pages) in labels.items():
                for number in range(1, -(-len(pages) // PER_PAGE) + 1):
                    want[base + tag_path(lang, slug, number)] = {
                        l: base + tag_path(l, labels[l][0], number) for l in labels
                        if len(labels[l][2]) > (number - 1) * PER_PAGE}
        self.assertEqual(urls, want)
        robots = self.request("GET", "/robots.txt")
        self.assertEqual(robots.body, f"User-agent: *\nAllow: /\n\nSitemap: {base}/sitemap.xml\n".encode())

    def test_pictures_in_their_widths_and_in_webp(self):
        types = {".jpg": "image/jpeg", ".png": "image/png", ".webp": "image/webp"}
        pictures = 0
        for target in ["/de/", "/en/"] + [at(l, uid) for uid, t in PAGES.items() for l in t]:
            tags = Tags(self.page(target))
            for img in tags.all("img"):
                for attr in ("alt", "width", "height", "srcset", "sizes"):
                    self.assertIn(attr, img, f"{target}: {img}")
            sources = tags.all("source")
            self.assertEqual(len(sources), len(tags.all("img")), target)
            for img, source in zip(tags.all("img"), sources):
                self.assertEqual(source["type"], "image/webp")
                self.assertEqual(source["sizes"], img["sizes"])
                widths = []
                for srcset in (img["srcset"], source["srcset"]):
                    for entry in srcset.split(", "):
                        path, width = entry.split(" ")
                        resp = self.request("GET", path)
                        self.assertEqual(resp.status, 200, path)
                        self.assertEqual(resp.header("Content-Type"),
                                         types[os.path.splitext(path)[1]], path)
                        size = picture_size(resp.body)
                        self.assertEqual(f"{size[0]}w", width, path)
                        widths.append(size)
                        pictures += 1
                # width and height are those of the largest width, in both formats.
                self.assertEqual(max(widths), (int(img["width"]), int(img["height"])))
                self.assertIn(img["src"], img["srcset"])
        self.assertGreater(pictures, 20)
        # The picture inside the garden page, sized for the column of text.
        img = Tags(self.page("/en/garden")).all("img")[1]
        self.assertEqual(img["alt"], "Plan of the four beds: herbs, squash, beans and flowers")
        self.assertEqual(img["sizes"], "(max-width: 1248px) calc(100vw - 96px), 1152px")
        self.assertEqual(img["loading"], "lazy")

    def test_a_pages_files_and_the_static_files(self):
        def local(*parts):
            with open(os.path.join(SITE, *parts), "rb") as f:
                return f.read()
        for target in ["/notes/aussaat.txt", "/de/notes/aussaat.txt", "/en/notes/aussaat.txt"]:
            resp = self.request("GET", target)
            self.assertEqual((resp.status, resp.body), (200, local("pages", "notes", "aussaat.txt")))
        self.assertEqual(self.request("GET", "/garden/cover.jpg").body,
                         local("pages", "garden", "cover.jpg"))
        # static/ replaces the built-in icon.
        self.assertEqual(self.request("GET", "/favicon.png").body, local("static", "favicon.png"))
        # Neither the Markdown files nor a draft's folder are in the asset tree.
        for target in ["/garden/index.de.md", "/idea/index.en.md"]:
            self.assertEqual(self.request("GET", target).status, 302, target)
            self.assertEqual(self.request("GET", "/de" + target).status, 404, target)

    def test_no_address_of_another_site(self):
        # The fields of a shared link name the site's own, under its base_url.
        targets = ["/de/", "/en/", "/de/nothing", "/de/tags", "/en/tags/gardens"] + [
            at(l, u) for u, t in PAGES.items() for l in t]
        for target in targets:
            body = self.request("GET", target).body.replace(b"https://quillfern.example/", b"")
            self.assertNotRegex(body, rb"https?://", target)

    def test_no_live_reload_outside_the_development_build(self):
        for target in ("/de/", "/en/garden", "/de/nothing"):
            self.assertNotIn(b"live-reload", self.request("GET", target).body, target)
        self.assertEqual(self.request("GET", "/.live-reload").status, 302)

    def test_what_stays_as_in_the_default_build(self):
        self.assertEqual(self.request("GET", "/").header("Location"), "/de/")
        self.assertEqual(self.request("GET", "/", [("Accept-Language", "en-GB")]).header("Location"),
                         "/en/")
        since = self.mark()
        before = len(self.server.stdout_lines())
        self.page("/en/garden")
        self.assert_request_logged(since, "GET", "/garden")
        self.assertEqual(self.server.wait_stdout(before + 1)[before:], [b"layout:  true"])
        # The "path for lang" lines are the sample's, whose pages are
        # rendered on request: a site's were rendered when it was built.
        lines = [l.text for l in self.server.log()[since:]]
        self.assertEqual([l for l in lines if l.startswith("path for lang")], [])
        since = self.mark()
        self.page("/en/garden", hx=True)
        self.assert_request_logged(since, "GET", "/garden")
        lines = [l.text for l in self.server.log()[since:]]
        self.assertEqual([l for l in lines if l.startswith("path for lang")], [])
        self.assertIn('HX-Request value=true', lines)
        registered = [l.text for l in self.server.log() if l.text.startswith("registering file")]
        for path in ["/css/output.css", "/sitemap.xml", "/garden/cover-800w.webp",
                     "/notes/aussaat.txt", "/robots.txt"]:
            self.assertIn(f"registering file path={path}", registered)
        ranged = self.request("GET", "/garden/cover.jpg", [("Range", "bytes=0-9")])
        self.assertEqual((ranged.status, len(ranged.body)), (206, 10))


class SiteFeaturesTest(ServerTestCase):
    """Dates, the home texts, the menus, headings with addresses, the feeds'
    links and a picture named with umlauts and spaces."""

    def page(self, target, hx=False, status=200):
        resp = self.request("GET", target, [("HX-Request", "true")] if hx else [])
        self.assertEqual(resp.status, status, target)
        return resp.body.decode("utf-8")

    def test_dated_pages_show_their_dates_on_the_page_and_its_tile(self):
        for (lang, uid), days in DATES.items():
            with self.subTest(lang=lang, uid=uid):
                times = [(t["datetime"],) for t in Tags(self.page(f"/{lang}/{uid}")).all("time")]
                self.assertEqual(times, [(iso,) for iso, _ in days])
                doc = self.page(f"/{lang}/{uid}")
                for iso, text in days:
                    self.assertIn(f'<time datetime="{iso}">{text}</time>', doc)
                updated = {"de": ", aktualisiert am ", "en": ", updated "}[lang]
                self.assertEqual(updated in doc, len(days) == 2)
                number = TILES[lang].index(uid) // PER_PAGE + 1
                home = self.page(tiles_path(lang, number))
                tile = home[home.index(f'href="{at(lang, uid)}"><h2'):]
                tile = tile[:tile.index("</a>")]
                self.assertIn(f'<time datetime="{days[0][0]}">{days[0][1]}</time>', tile)
        for target in ["/de/garden", "/en/workshop", "/de/impressum"]:
            self.assertNotIn("<time", self.page(target), target)

    def test_home_texts_stand_above_the_tiles(self):
        for lang, link in [("de", "Der erste Frost"), ("en", "The first frost")]:
            for hx in (False, True):
                with self.subTest(lang=lang, hx=hx):
                    doc = self.page(f"/{lang}/", hx)
                    text = doc.index(f'<a href="/{lang}/frost">{link}</a>')
                    self.assertLess(text, doc.index('class="grid grid-cols-1 grid-rows-1"'))
                    self.assertIn("<strong>", doc[:doc.index('class="grid grid-cols-1')])

    def test_every_page_of_a_language_ends_with_its_menu(self):
        targets = {lang: [f"/{lang}/", f"/{lang}/nowhere"] +
                   [at(lang, uid) for uid, titles in PAGES.items() if lang in titles]
                   for lang in MENU}
        targets["de"].append("/de/workshop")  # only in English: the 404
        for lang, paths in targets.items():
            for target in paths:
                for hx in (False, True):
                    with self.subTest(target=target, hx=hx):
                        status = 404 if "nowhere" in target or target == "/de/workshop" else 200
                        doc = self.page(target, hx, status)
                        footer = doc[doc.index("<footer"):]
                        links = [(a["href"], text) for a, text in
                                 zip(Tags(footer).all("a"), Tags(footer).text.get("a", []))]
                        self.assertEqual(links, MENU[lang])
                        self.assertTrue(footer.endswith("</footer>" +
                                                        ("" if hx else "</main></body></html>")))

    def test_headings_have_addresses_that_links_reach(self):
        cases = [
            ("/de/am-fluss", "was-bleibt", "Was bleibt"),
            ("/en/by-the-river", "what-stays", "What stays"),
            ("/de/frost", "über-den-winter", "Über den Winter"),
            ("/de/garden", "die-beete", "Die Beete"),
            ("/en/garden", "by-the-water", "By the water"),
        ]
        for target, id_, text in cases:
            with self.subTest(target=target):
                doc = self.page(target)
                self.assertIn(f'<h2 id="{id_}" style="scroll-margin-top:3rem">{text} '
                              f'<a href="#{id_}" aria-label="', doc)
        self.assertIn('<a href="/de/am-fluss#was-bleibt">Was bleibt</a>', self.page("/de/frost"))
        self.assertIn('<a href="/en/by-the-river#what-stays">What stays</a>', self.page("/en/frost"))

    def test_every_page_links_the_feed_of_its_language(self):
        for lang, title in [("de", HOME["de"][0]), ("en", HOME["en"][0])]:
            paths = [f"/{lang}/", f"/{lang}/nowhere"] + [
                at(lang, uid) for uid, titles in PAGES.items() if lang in titles]
            for target in paths:
                with self.subTest(target=target):
                    resp = self.request("GET", target)
                    links = [l for l in Tags(resp.body.decode()).all("link")
                             if l.get("rel") == "alternate"]
                    self.assertEqual(links, [{"rel": "alternate", "type": "application/atom+xml",
                                              "href": f"/{lang}/feed.xml", "title": title}])
        # Neither robots.txt nor the sitemap name the feeds.
        for target in ["/robots.txt", "/sitemap.xml"]:
            self.assertNotIn(b"feed", self.request("GET", target).body, target)

    def test_a_picture_named_with_umlauts_and_spaces(self):
        for lang in ("de", "en"):
            imgs = Tags(self.page(f"/{lang}/frost")).all("img")
            self.assertEqual(len(imgs), 2)  # the cover and the one in the text
            for img in imgs:
                for entry in img["srcset"].split(", "):
                    path = entry.split(" ")[0]
                    self.assertTrue(path.startswith("/frost/B%C3%A4ume%20im%20Wald-"), path)
                    self.assertEqual(self.request("GET", path).status, 200, path)
        original = self.request("GET", "/frost/B%C3%A4ume%20im%20Wald.jpg")
        with open(os.path.join(SITE, "pages", "frost", "Bäume im Wald.jpg"), "rb") as f:
            self.assertEqual((original.status, original.body), (200, f.read()))


def page_count(lang, n):
    """How a list of tags counts a tag's pages."""
    return {"de": "1 Seite" if n == 1 else f"{n} Seiten",
            "en": "1 page" if n == 1 else f"{n} pages"}[lang]


def where(lang, number, pages):
    return {"de": f"Seite {number} von {pages}", "en": f"Page {number} of {pages}"}[lang]


DATED = {"frost", "notes"}


class SiteTagsTest(ServerTestCase):
    """The tags: each language's list of them, a tag's pages of tiles with
    their feed's link, a page's tags under its heading, and the language
    links between a tag's pages."""

    def page(self, target, hx=False, status=200):
        resp = self.request("GET", target, [("HX-Request", "true")] if hx else [])
        self.assertEqual(resp.status, status, target)
        return resp.body.decode("utf-8")

    def nav(self, doc):
        return {a["hreflang"]: a["href"] for a in Tags(doc).all("a") if "data-no-translate" in a}

    def test_each_language_lists_its_tags_by_their_pages_then_by_label(self):
        for lang, keys in TAG_LISTS.items():
            with self.subTest(lang=lang):
                doc = self.page(f"/{lang}/tags")
                title = {"de": "Schlagwörter", "en": "Tags"}[lang]
                self.assertEqual(Tags(doc).first_text("title"), f"{title} – {NAME}")
                self.assertEqual(Tags(doc).first_text("h1"), title)
                section = doc[doc.index("<section"):doc.index("</section>")]
                listed = re.findall(r'<li><a rel="tag" href="([^"]*)">([^<]*)</a> \(([^)]*)\)</li>',
                                    section)
                self.assertEqual(listed, [
                    (tag_path(lang, TAGS[k][lang][0]), html.escape(TAGS[k][lang][1], quote=False),
                     page_count(lang, len(TAGS[k][lang][2]))) for k in keys])
                self.assertEqual(self.nav(doc), {"de": "/de/tags", "en": "/en/tags"})

    def test_a_tags_pages_show_its_pages_as_tiles_paged_as_the_home_page(self):
        for key, labels in TAGS.items():
            for lang, (slug, label, uids) in labels.items():
                pages = -(-len(uids) // PER_PAGE)
                for number in range(1, pages + 1):
                    with self.subTest(tag=key, lang=lang, number=number):
                        doc = self.page(tag_path(lang, slug, number))
                        tags = Tags(doc)
                        shown = uids[(number - 1) * PER_PAGE:number * PER_PAGE]
                        tiles = [a["href"] for a in tags.all("a") if "h-full" in a.get("class", "")]
                        self.assertEqual(tiles, [at(lang, uid) for uid in shown])
                        self.assertEqual(tags.first_text("h1"), label)
                        title = label if number == 1 else f"{label} – {where(lang, number, pages)}"
                        self.assertEqual(tags.first_text("title"), f"{title} – {NAME}")
                        rel = {a["rel"]: a["href"] for a in tags.all("a") if a.get("rel") in ("prev", "next")}
                        want = {}
                        if number > 1:
                            want["prev"] = tag_path(lang, slug, number - 1)
                        if number < pages:
                            want["next"] = tag_path(lang, slug, number + 1)
                        self.assertEqual(rel, want)
                        self.assertEqual(where(lang, number, pages) in doc, pages > 1)
                        self.assertIn(page_count(lang, len(uids)), doc[doc.index("<h1"):])
                        # A tag with a dated page links its feed, in the head and
                        # under its label, after the language's.
                        feed = f"/{lang}/tags/{slug}/feed.xml"
                        feeds = [l["href"] for l in tags.all("link") if l.get("rel") == "alternate"]
                        has_feed = bool(DATED & set(uids))
                        self.assertEqual(feeds, [f"/{lang}/feed.xml"] + ([feed] if has_feed else []))
                        shown_feeds = [a["href"] for a in tags.all("a")
                                       if a.get("type") == "application/atom+xml"]
                        self.assertEqual(shown_feeds, [feed] if has_feed else [])

    def test_a_pages_tags_link_to_their_pages_under_its_heading(self):
        for uid, titles in PAGES.items():
            for lang in titles:
                with self.subTest(uid=uid, lang=lang):
                    doc = self.page(at(lang, uid), hx=True)
                    keys = PAGE_TAGS.get(uid, [])
                    links = [(a["href"], text) for a, text in zip(
                        [a for a in Tags(doc).all("a") if a.get("rel") == "tag"],
                        re.findall(r'rel="tag" href="[^"]*">([^<]*)</a>', doc))]
                    self.assertEqual(links, [(tag_path(lang, TAGS[k][lang][0]),
                                              html.escape(TAGS[k][lang][1], quote=False))
                                             for k in keys])
                    if keys:  # in the tile, under the heading, above the text
                        self.assertLess(doc.index("</h1>"), doc.index('rel="tag"'))
                        self.assertLess(doc.index('rel="tag"'), doc.index("<section"))

    def test_a_tags_language_links_lead_to_the_same_tag_or_the_list_of_tags(self):
        cases = [
            ("/de/tags/gaerten", {"de": "/de/tags/gaerten", "en": "/en/tags/gardens"}),
            ("/en/tags/gardens/page/2",
             {"de": "/de/tags/gaerten/page/2", "en": "/en/tags/gardens/page/2"}),
            ("/en/tags/river", {"de": "/de/tags/fluss", "en": "/en/tags/river"}),
            ("/de/tags/kueche-vorrat",
             {"de": "/de/tags/kueche-vorrat", "en": "/en/tags/kitchen-and-pantry"}),
            # No German page has it.
            ("/en/tags/tools", {"de": "/de/tags", "en": "/en/tags/tools"}),
        ]
        for target, nav in cases:
            for hx in (False, True):
                with self.subTest(target=target, hx=hx):
                    self.assertEqual(self.nav(self.page(target, hx)), nav)


class SharedFieldsTest(ServerTestCase):
    """The fields that a chat or a social network reads for a link to a page:
    a dated page with a cover, one updated since, an undated page without
    one, and a page in one language only."""

    BASE = "https://quillfern.example"
    CASES = {
        "/de/frost": [
            ("og:title", "Der erste Frost"),
            ("og:description", "Eine Nacht unter null Grad, und was sie im Garten lässt."),
            ("og:type", "article"),
            ("og:url", f"{BASE}/de/frost"),
            ("og:site_name", NAME),
            ("og:locale", "de_DE"),
            ("og:locale:alternate", "en_US"),
            ("og:image", f"{BASE}/frost/B%C3%A4ume%20im%20Wald-1200w.jpg"),
            ("og:image:width", "1200"),
            ("og:image:height", "600"),
            ("og:image:alt", "Blasse Hügel unter einem kalten, hellen Himmel"),
            ("article:published_time", "2026-11-18"),
            ("article:modified_time", "2026-11-18"),
            ("article:tag", "Gärten"),
            ("article:tag", "Fluss"),
            ("article:tag", "Winter"),
            ("twitter:card", "summary_large_image"),
        ],
        "/en/notes": [
            ("og:title", "Notes"),
            ("og:description", "What is sown when, as a list to download."),
            ("og:type", "article"),
            ("og:url", f"{BASE}/en/notes"),
            ("og:site_name", NAME),
            ("og:locale", "en_US"),
            ("og:locale:alternate", "de_DE"),
            ("og:image", f"{BASE}/notes/cover-1200w.jpg"),
            ("og:image:width", "1200"),
            ("og:image:height", "675"),
            ("og:image:alt", "Pale hills in haze under a light sky"),
            ("article:published_time", "2026-03-01"),
            ("article:modified_time", "2026-05-20"),
            ("article:tag", "Gardens"),
            ("article:tag", "Kitchen and pantry"),
            ("twitter:card", "summary_large_image"),
        ],
        "/en/impressum": [
            ("og:title", "Legal notice"),
            ("og:description", "Who is responsible for these pages."),
            ("og:type", "website"),
            ("og:url", f"{BASE}/en/impressum"),
            ("og:site_name", NAME),
            ("og:locale", "en_US"),
            ("og:locale:alternate", "de_DE"),
            ("twitter:card", "summary"),
        ],
        "/en/workshop": [
            ("og:title", "The workshop"),
            ("og:description", "A shed for tools and seeds, and a workbench by the window."),
            ("og:type", "website"),
            ("og:url", f"{BASE}/en/workshop"),
            ("og:site_name", NAME),
            ("og:locale", "en_US"),
            ("og:image", f"{BASE}/workshop/cover-1200w.jpg"),
            ("og:image:width", "1200"),
            ("og:image:height", "600"),
            ("og:image:alt", "Hills in violet evening light with the sun setting on the right"),
            ("twitter:card", "summary_large_image"),
        ],
    }

    def fields(self, doc):
        return [(m.get("property") or m["name"], m["content"]) for m in Tags(doc).all("meta")
                if "property" in m or m.get("name", "").startswith("twitter:")]

    def test_each_page_says_what_a_shared_link_shows(self):
        for target, want in self.CASES.items():
            with self.subTest(target=target):
                resp = self.request("GET", target)
                doc = resp.body.decode()
                self.assertEqual(self.fields(doc), want)
                self.assertLess(doc.index('property="og:title"'), doc.index("</head>"))
                # The picture is a JPEG it serves, of the size it says.
                image = dict(want).get("og:image")
                if image:
                    picture = self.request("GET", image[len(self.BASE):])
                    self.assertEqual(picture.header("Content-Type"), "image/jpeg")
                    self.assertEqual(picture_size(picture.body),
                                     (int(dict(want)["og:image:width"]),
                                      int(dict(want)["og:image:height"])))
                # A fragment has none: it is never a link's first answer.
                hx = self.request("GET", target, [("HX-Request", "true")]).body.decode()
                self.assertEqual(self.fields(hx), [])

    def test_the_site_s_own_pages_carry_them_too(self):
        for target, title, alternate in [
                ("/de/", HOME["de"][0], "en_US"), ("/en/page/3", f"{HOME['en'][0]} – Page 3 of 3", None),
                ("/de/tags", "Schlagwörter", "en_US"), ("/en/tags/tools", "Tools", None)]:
            with self.subTest(target=target):
                fields = dict(SharedFieldsTest.fields(self, self.request("GET", target).body.decode()))
                self.assertEqual(fields["og:title"], title)
                self.assertEqual(fields["og:type"], "website")
                self.assertEqual(fields["og:url"], self.BASE + target)
                self.assertEqual(fields.get("og:locale:alternate"), alternate)
                self.assertEqual(fields["twitter:card"], "summary")


class BinaryTest(unittest.TestCase):
    def test_needs_only_the_c_and_cpp_runtime(self):
        out = subprocess.run(["ldd", binary()], capture_output=True, text=True, check=True).stdout
        libs = {re.split(r"\s", line.strip())[0] for line in out.splitlines() if line.strip()}
        allowed = re.compile(r"^(linux-vdso\.so\.1|/lib64/ld-linux-x86-64\.so\.2|"
                             r"lib(c|m|stdc\+\+|gcc_s)\.so\.\d+)$")
        self.assertEqual([l for l in libs if not allowed.match(l)], [], out)
        self.assertIn("libc.so.6", libs)


if __name__ == "__main__":
    unittest.main()
