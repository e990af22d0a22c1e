"""The example site's feeds, read by a feed reader's parser (Debian's
python3-feedparser): one Atom feed per language of its dated pages, and one
per tag with dated pages, newest first, each entry as its page file says
with its tags as categories, its content's addresses absolute."""

import html.parser
import os
import unittest
import xml.etree.ElementTree as ET

import feedparser

from harness import REPO, ServerTestCase

SITE = os.path.join(REPO, "examples", "site")
BASE = "https://quillfern.example"
FEEDS = {
    "de": ("Quillfern Garden – ein Garten am Fluss", [
        ("frost", "Der erste Frost", "Eine Nacht unter null Grad, und was sie im Garten lässt.",
         "2026-11-18", "2026-11-18"),
        ("notes", "Notizen", "Was wann gesät wird, als Liste zum Herunterladen.",
         "2026-03-01", "2026-05-20"),
    ]),
    "en": ("Quillfern Garden – a garden by the river", [
        ("frost", "The first frost", "A night below zero, and what it leaves in the garden.",
         "2026-11-18", "2026-11-18"),
        ("notes", "Notes", "What is sown when, as a list to download.",
         "2026-03-01", "2026-05-20"),
    ]),
}
# Each entry's categories: its page's tags, by their labels in the feed's language.
CATEGORIES = {
    ("de", "frost"): ["Gärten", "Fluss", "Winter"], ("de", "notes"): ["Gärten", "Küche & Vorrat"],
    ("en", "frost"): ["Gardens", "River", "Winter"], ("en", "notes"): ["Gardens", "Kitchen and pantry"],
}
# The tags with dated pages: (lang, slug) -> (label, their dated pages, newest first).
TAG_FEEDS = {
    ("de", "gaerten"): ("Gärten", ["frost", "notes"]),
    ("de", "fluss"): ("Fluss", ["frost"]),
    ("de", "winter"): ("Winter", ["frost"]),
    ("de", "kueche-vorrat"): ("Küche & Vorrat", ["notes"]),
    ("en", "gardens"): ("Gardens", ["frost", "notes"]),
    ("en", "river"): ("River", ["frost"]),
    ("en", "winter"): ("Winter", ["frost"]),
    ("en", "kitchen-and-pantry"): ("Kitchen and pantry", ["notes"]),
}


class Addresses(html.parser.HTMLParser):
    """Every address in the href, src and srcset attributes of an HTML text."""

    def __init__(self, text):
        super().__init__()
        self.found = []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src"):
                self.found.append(value)
            elif name == "srcset":
                self.found += [c.strip().split(" ")[0] for c in value.split(",")]


class SiteFeedTest(ServerTestCase):
    def feed(self, lang, path="/feed.xml"):
        resp = self.request("GET", f"/{lang}{path}")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.header("Content-Type"), "application/atom+xml")
        parsed = feedparser.parse(resp.body)
        self.assertFalse(parsed.bozo, parsed.get("bozo_exception"))
        self.assertEqual(parsed.version, "atom10")
        return parsed

    def test_each_language_has_a_feed_of_its_dated_pages_newest_first(self):
        for lang, (title, entries) in FEEDS.items():
            with self.subTest(lang=lang):
                parsed = self.feed(lang)
                self.assertEqual(parsed.feed.title, title)
                self.assertEqual(parsed.feed.language, lang)
                self.assertEqual(parsed.feed.author, "Quillfern Garden")
                self.assertEqual(parsed.feed.link, f"{BASE}/{lang}/")
                self.assertEqual(parsed.feed.id, f"{BASE}/{lang}/feed.xml")
                self.assertEqual(parsed.feed.updated, "2026-11-18T00:00:00Z")
                got = [(e.link, e.id, e.title, e.summary, e.published[:10], e.updated[:10])
                       for e in parsed.entries]
                self.assertEqual(got, [(f"{BASE}/{lang}/{uid}", f"{BASE}/{lang}/{uid}", t, d, p, u)
                                       for uid, t, d, p, u in entries])
                self.assertEqual([[c.term for c in e.tags] for e in parsed.entries],
                                 [CATEGORIES[lang, uid] for uid, *_ in entries])

    def test_each_tag_with_dated_pages_has_a_feed_of_them(self):
        for (lang, slug), (label, uids) in TAG_FEEDS.items():
            with self.subTest(lang=lang, slug=slug):
                parsed = self.feed(lang, f"/tags/{slug}/feed.xml")
                self.assertEqual(parsed.feed.title, f"{label} – Quillfern Garden")
                self.assertEqual(parsed.feed.language, lang)
                self.assertEqual(parsed.feed.link, f"{BASE}/{lang}/tags/{slug}")
                self.assertEqual(parsed.feed.id, f"{BASE}/{lang}/tags/{slug}/feed.xml")
                self.assertEqual([e.link for e in parsed.entries],
                                 [f"{BASE}/{lang}/{uid}" for uid in uids])
                for entry, uid in zip(parsed.entries, uids):
                    self.assertEqual([c.term for c in entry.tags], CATEGORIES[lang, uid])
                    self.assertIn(label, [c.term for c in entry.tags])
        # A tag without a dated page has none.
        self.assertEqual(self.request("GET", "/en/tags/tools/feed.xml").status, 404)

    def test_the_content_is_the_pages_html_with_absolute_addresses(self):
        atom = "{http://www.w3.org/2005/Atom}"
        for lang in FEEDS:
            with self.subTest(lang=lang):
                # As a reader shows it, which keeps the picture's img alone.
                frost = self.feed(lang).entries[0]
                self.assertEqual(frost.content[0].type, "text/html")
                shown = Addresses(frost.content[0].value).found
                self.assertIn({"de": f"{BASE}/de/am-fluss#was-bleibt",
                               "en": f"{BASE}/en/by-the-river#what-stays"}[lang], shown)
                self.assertIn(f"{BASE}/frost/B%C3%A4ume%20im%20Wald-1200w.jpg", shown)
                # As written: every address of every entry, srcset too.
                root = ET.fromstring(self.request("GET", f"/{lang}/feed.xml").body)
                written = [a for c in root.iter(atom + "content") for a in Addresses(c.text).found]
                self.assertIn(f"{BASE}/frost/B%C3%A4ume%20im%20Wald-800w.webp", written)
                for address in written:
                    self.assertTrue(address.startswith(BASE + "/"), address)
                    path = address[len(BASE):].split("#")[0]
                    self.assertEqual(self.request("GET", path).status, 200, path)

    def test_a_feed_is_the_same_on_every_request(self):
        for lang in FEEDS:
            first = self.request("GET", f"/{lang}/feed.xml").body
            self.assertEqual(self.request("GET", f"/{lang}/feed.xml").body, first)
            head = self.request("HEAD", f"/{lang}/feed.xml")
            self.assertEqual((head.status, head.header("Content-Type")),
                             (200, "application/atom+xml"))


if __name__ == "__main__":
    unittest.main()
