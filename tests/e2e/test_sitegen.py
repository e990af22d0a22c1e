"""cmd/sitegen on broken sites: each fails with its message, relative to the
site folder and with the line where there is one, every problem of a site in
one run, and makes nothing. The tool is what a site build runs before it
compiles the server (tests/e2e/test_site_build.py runs a whole build)."""

import os
import re
import subprocess
import tempfile
import unittest


LEADS_OUT = ("a symbolic link that leads out of the site folder: only what is inside it is built "
             "into the server")
with open(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "site", "pages",
                       "garden", "cover.jpg"), "rb") as f:
    JPEG = f.read()  # 1600 by 800
# The picture without its second half, and with 40 bytes of its data changed,
# which libjpeg reads to its end with a warning.
CUT_JPEG = JPEG[:len(JPEG) // 2]
DAMAGED_JPEG = JPEG[:20000] + bytes(0xff if i % 7 == 0 else b ^ 0x55
                                    for i, b in enumerate(JPEG[20000:20040], 20000)) + JPEG[20040:]
COVER = "---\ntitle: A\ncover: c.jpg\n---\n"

NOT_A_PATH = "must be a path from the root without a query, such as /blog/2019/old.html"
SITE_YAML = "name: Test site\nbase_url: https://test.example\n"
PAGE = "---\ntitle: A page\n---\nSome text.\n"


def tool():
    path = os.environ.get("QUILLFERN_SITEGEN")
    if not path:
        raise RuntimeError("QUILLFERN_SITEGEN must name the sitegen executable")
    return path


class Link:
    """A symbolic link to `target`, relative to the link's folder."""

    def __init__(self, target):
        self.target = target


# Beside the site folder, outside it: what a link may not lead to.
OUTSIDE = {"outside.txt": "a file of the machine", "outside/index.de.md": PAGE}


def make_site(root, files):
    """A site of `files` (path -> text, bytes as they are, a Link, or None: a
    folder), written below `root`."""
    for rel, text in files.items():
        path = os.path.join(root, rel)
        if text is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(text, Link):
            os.symlink(text.target, path)
        elif isinstance(text, bytes):
            with open(path, "wb") as f:
                f.write(text)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


def good(changes):
    """A good site of one page, with files added or replaced (None: removed)."""
    files = {"site.yaml": SITE_YAML, "pages/a/index.de.md": PAGE}
    for rel, text in changes.items():
        if text is None:
            files.pop(rel, None)
        else:
            files[rel] = text
    return files


def dated(keys):
    """The good site whose page has the front matter keys `keys`, with an author."""
    return good({"site.yaml": SITE_YAML + "author: A\n",
                 "pages/a/index.de.md": "---\ntitle: A\n" + keys + "---\n"})


def menu(languages):
    """The good site with site.yaml's menu of `languages`."""
    return good({"site.yaml": SITE_YAML + "menu:\n" + languages})


def run(files, texts=None):
    """Runs the tool on a site of `files`; `texts`, a list, gets the site
    bundle's bytes as text when the tool made it."""
    with tempfile.TemporaryDirectory(prefix="quillfern-sitegen-") as tmp:
        site, out = os.path.join(tmp, "site"), os.path.join(tmp, "site.bundle")
        os.makedirs(site)
        make_site(tmp, OUTSIDE)
        make_site(site, files)
        proc = subprocess.run([tool(), site, "-o", out], capture_output=True, text=True,
                              timeout=60)
        made = os.path.exists(out)
        if made and texts is not None:
            with open(out, "rb") as f:
                texts.append(f.read().decode("utf-8", "replace"))
        return proc, made, site


class BrokenSitesTest(unittest.TestCase):
    maxDiff = None

    def test_each_broken_site_fails_with_its_message(self):
        md = "pages/a/index.de.md"
        cases = [
            ("no site.yaml", good({"site.yaml": None}),
             "site.yaml: missing: the site's name and base_url go here"),
            ("site.yaml not YAML", good({"site.yaml": "name: [Test\nbase_url: x\n"}),
             "site.yaml:2: YAML: end of sequence flow not found"),
            ("site.yaml without name", good({"site.yaml": "base_url: https://test.example\n"}),
             'site.yaml: no "name": the site\'s name, shown in every page'),
            ("tiles per page not a count",
             good({"site.yaml": SITE_YAML + "home:\n  per_page: 0\n"}),
             'site.yaml:4: "home.per_page" must be a whole number of tiles, 1 or more'),
            ("no title", good({"pages/a/index.de.md": "---\ndescription: x\n---\n"}),
             f'{md}:1: no "title"'),
            ("unknown key", good({"pages/a/index.de.md": "---\ntitle: A\nsubtitle: x\n---\n"}),
             f'{md}:3: unknown key "subtitle" (known: title, description, cover, cover_alt, weight, '
             'draft, aliases, date, updated, slug, tags, search)'),
            ("front matter not YAML",
             good({"pages/a/index.de.md": "---\ntitle: A\n  x: y\n---\n"}),
             f"{md}:3: YAML: illegal map value"),
            ("no front matter", good({"pages/a/index.de.md": "# A page\n"}),
             f'{md}:1: no front matter: the file must start with a line "---"'),
            ("cover names no file",
             good({"pages/a/index.de.md": "---\ntitle: A\ncover: c.jpg\n---\n"}),
             f'{md}:3: "cover": "c.jpg" names no file of the page\'s folder'),
            ("link names no file",
             good({"pages/a/index.de.md": PAGE + "\nSee [the plan](plan.pdf).\n"}),
             f'{md}:6: "plan.pdf" names no file of the page\'s folder'),
            ("image names no file",
             good({"pages/a/index.de.md": PAGE + "\n![A view](view.jpg)\n"}),
             f'{md}:6: image "view.jpg" names no file of the page\'s folder'),
            ("link leaves the folder",
             good({"pages/a/index.de.md": PAGE + "[b](../b/index.de.md)\n",
                  "pages/b/index.de.md": PAGE}),
             f'{md}:5: "../b/index.de.md" names no file of the page\'s folder'),
            ("a picture cut short",
             good({"pages/a/index.de.md": COVER, "pages/a/c.jpg": CUT_JPEG}),
             "pages/a/c.jpg: the picture cannot be resized: VipsJpeg: Premature end of input "
             "file"),
            ("uid not lower case", good({"pages/About/index.en.md": PAGE}),
             'pages/About: the folder\'s name is the page\'s address and must be lower-case '
             'letters, digits and "-"'),
            ("uid with a space", good({"pages/a b/index.en.md": PAGE}),
             'pages/a b: the folder\'s name is the page\'s address and must be lower-case '
             'letters, digits and "-"'),
            ("uid of an asset folder", good({"pages/css/index.en.md": PAGE}),
             "pages/css: the address /css/ is taken by the asset /css"),
            ("uid of an asset file", good({"pages/favicon.png/index.en.md": PAGE}),
             "pages/favicon.png: the address /favicon.png/ is taken by the asset /favicon.png"),
            ("uid of the sitemap", good({"pages/sitemap.xml/index.en.md": PAGE}),
             "pages/sitemap.xml: the address /sitemap.xml/ is taken by the asset /sitemap.xml"),
            ("uid of a language", good({"pages/en/index.en.md": PAGE}),
             "pages/en: the address /en/ is taken by the language /en/"),
            ("uid of the pages of tiles", good({"pages/page/index.en.md": PAGE, "pages/page/2": "x"}),
             "pages/page: the address /<lang>/page is taken by the pages of tiles /<lang>/page/<n>"),
            ("uid of the tags", good({"pages/tags/index.en.md": PAGE}),
             "pages/tags: the address /<lang>/tags is taken by the list of tags /<lang>/tags"),
            ("folder without a page file", good({"pages/b/notes.txt": "x"}),
             "pages/b: no page file: index.de.md or index.en.md"),
            ("page file of another language", good({"pages/a/index.fr.md": PAGE}),
             'pages/a/index.fr.md: "fr" is not a language of the site (de, en)'),
        ] + [
            (f"alias {what}", good({md: f"---\ntitle: A\naliases: {aliases}\n---\n",
                                   "pages/b/index.en.md": "---\ntitle: B\naliases: [/x]\n---\n",
                                   "static/old.html": "old"}),
             f"{md}:3: alias {message}")
            for what, aliases, message in [
                ("not from the root", "[old/path]", '"old/path" ' + NOT_A_PATH),
                ("with a query", '["/old?id=3"]', '"/old?id=3" ' + NOT_A_PATH),
                ("with a dot segment", "[/a/../old]", '"/a/../old" ' + NOT_A_PATH),
                ("of the root", "[/]", '"/" is the site\'s root, which leads to a home page'),
                ("of an asset", "[/robots.txt]", '"/robots.txt" is taken by the asset /robots.txt'),
                ("in an asset folder", "[/css/old.css]", '"/css/old.css" is taken by the asset /css'),
                ("of the sitemap", "[/sitemap.xml]",
                 '"/sitemap.xml" is taken by the asset /sitemap.xml'),
                ("in a language", "[/en/old]", '"/en/old" is taken by the language /en/'),
                ("of a page", "[/b]", '"/b" is taken by the page pages/b'),
                ("of a page's file", "[/a/plan.pdf]", '"/a/plan.pdf" is taken by the page pages/a'),
                ("of a static file", "[/old.html]", '"/old.html" is taken by static/old.html'),
            ]
        ] + [
            ("alias of another page", good({md: "---\ntitle: A\naliases: [/x]\n---\n",
                                           "pages/b/index.en.md": "---\ntitle: B\naliases: [/x]\n---\n"}),
             f'pages/b/index.en.md:3: alias "/x" is taken by the alias at {md}:3'),
            ("aliases not a list", good({md: "---\ntitle: A\naliases: {a: b}\n---\n"}),
             f'{md}:3: "aliases" must be a list of texts'),
            ("a name with a control character", good({"pages/a/tab\there.txt": "x"}),
             "pages/a/tab\there.txt: a name holding a control character cannot be served"),
            ("a name that is two once decoded", good({"pages/a/a%2Fb.txt": "x"}),
             'pages/a/a%2Fb.txt: a name holding "%2F" cannot be served: it is "/" once decoded'),
            ("a malformed date", dated("date: 21.12.2026\n"),
             f'{md}:3: "date" must be a day written YYYY-MM-DD, such as 2026-12-21'),
            ("an impossible date", dated("date: 2026-02-29\n"),
             f'{md}:3: "date": 2026-02-29 is no day of the calendar'),
            ("updated before date", dated("date: 2026-12-21\nupdated: 2026-12-01\n"),
             f'{md}:4: "updated" (2026-12-01) is before "date" (2026-12-21)'),
            ("updated without date", dated("updated: 2026-12-01\n"),
             f'{md}:3: "updated" needs a "date": the day the page was first published'),
            ("a date without an author",
             good({"pages/a/index.de.md": "---\ntitle: A\ndate: 2026-12-21\n---\n"}),
             'site.yaml: no "author": the feeds of the dated pages name one '
             f'({md}:3 has a date)'),
            ("a link to no page", good({md: PAGE + "[b](/de/b)\n"}),
             f'{md}:5: link "/de/b": the site has no page "b" in de'),
            ("a link to a page in another language",
             good({md: PAGE + "[b](/en/b)\n", "pages/b/index.de.md": PAGE}),
             f'{md}:5: link "/en/b": the site has no page "b" in en'),
            ("a link to a draft",
             good({md: PAGE + "[b](/de/b)\n",
                   "pages/b/index.de.md": "---\ntitle: B\ndraft: true\n---\n"}),
             f'{md}:5: link "/de/b": the site has no page "b" in de'),
            ("a link to no heading",
             good({md: PAGE + "[b](/de/b#ufer)\n", "pages/b/index.de.md": PAGE + "## Am Ufer\n"}),
             f'{md}:5: link "/de/b#ufer": no heading of the page has the id "ufer"'),
            ("a link to no heading of its own page", good({md: PAGE + "## Eins\n\n[b](#zwei)\n"}),
             f'{md}:7: link "#zwei": no heading of this page has the id "zwei"'),
            ("a link to no file of a page", good({md: PAGE + "[b](/a/plan.pdf)\n"}),
             f'{md}:5: link "/a/plan.pdf": the page "a" has no file "plan.pdf"'),
            ("a link to nothing the site serves", good({md: PAGE + "[b](/b/plan.pdf)\n"}),
             f'{md}:5: link "/b/plan.pdf": names nothing the site serves'),
            ("a home text of another language", good({"home.fr.md": "Salut\n"}),
             'home.fr.md: "fr" is not a language of the site (de, en)'),
            ("a home text's relative link", good({"home.de.md": "Hallo\n\n[x](x.pdf)\n"}),
             'home.de.md:3: "x.pdf" names no file: a home text has no folder of its own, and a '
             "page's file is linked as /<uid>/<file>"),
            ("a home text's picture", good({"home.de.md": "![x](x.jpg)\n"}),
             'home.de.md:1: image "x.jpg": a home text has no pictures of its own; a page\'s are '
             "in its folder"),
            ("a home text's link to no page", good({"home.de.md": "Hallo\n[x](/de/x)\n"}),
             'home.de.md:2: link "/de/x": the site has no page "x" in de'),
            ("a menu that is no list", menu("  de: {title: A, url: /de/a}\n"),
             'site.yaml:4: "menu.de" must be a list of links, each with title and url'),
            ("a menu link without a url", menu("  de:\n    - {title: A}\n"),
             'site.yaml:5: "menu.de": a link needs a "url"'),
            ("a menu link neither to the site nor https", menu("  de:\n    - {title: A, url: a}\n"),
             'site.yaml:5: "menu.de": "a" is neither a page of the site, /<lang>/<uid>, nor an '
             "https: URL"),
            ("a menu link to no page",
             menu("  de:\n    - title: A\n      url: /de/impressum\n"),
             'site.yaml:6: link "/de/impressum": the site has no page "impressum" in de'),
        ] + [
            (f"gone {what}", good({"site.yaml": SITE_YAML + f"gone: {paths}\n",
                                  md: "---\ntitle: A\naliases: [/old]\n---\n",
                                  "pages/a/plan.pdf": "%PDF"}),
             f"site.yaml:3: gone {message}")
            for what, paths, message in [
                ("with a query", '["/x?id=3"]', '"/x?id=3" ' + NOT_A_PATH),
                ("the root", "[/]", '"/" is the site\'s root, which leads to a home page'),
                ("a home page", "[/de/]", '"/de/" is taken by the home page of de'),
                ("a page", "[/de/a]", '"/de/a" is taken by the page pages/a'),
                ("a page's address in another language", "[/en/a]",
                 '"/en/a" is taken by the page pages/a'),
                ("a page's name", "[/a]", '"/a" is taken by the page pages/a'),
                ("a page's file", "[/a/plan.pdf]", '"/a/plan.pdf" is taken by the page pages/a'),
                ("a page's file under a language", "[/de/a/plan.pdf]",
                 '"/de/a/plan.pdf" is taken by the page pages/a'),
                ("an asset", "[/robots.txt]", '"/robots.txt" is taken by the asset /robots.txt'),
                ("an asset under a language", "[/de/css/old.css]",
                 '"/de/css/old.css" is taken by the asset /css'),
                ("an alias", "[/old]", '"/old" is taken by the alias at pages/a/index.de.md:3'),
            ]
        ] + [
            ("gone twice", good({"site.yaml": SITE_YAML + "gone: [/x, /y, /x]\n"}),
             'site.yaml:3: gone "/x" is taken by the gone address at site.yaml:3'),
        ] + [
            # Tags: each names its file and line.
            ("a tag without a label in the page's language",
             good({"site.yaml": SITE_YAML + "tags: {garten: {en: Gardens}}\n",
                   md: "---\ntitle: A\ntags: [garten]\n---\n"}),
             f'{md}:3: tag "garten" has no label in de: site.yaml gives a tag its labels as '
             "tags: {garten: {de: …}}"),
            ("a tag that site.yaml lacks", good({md: "---\ntitle: A\ntags:\n  - x\n---\n"}),
             f'{md}:4: tag "x" has no label in de: site.yaml gives a tag its labels as '
             "tags: {x: {de: …}}"),
            ("a tag's key that is no key", good({md: "---\ntitle: A\ntags: [Gärten]\n---\n"}),
             f'{md}:3: tag "Gärten": a tag is named by its key in site.yaml\'s tags, lower-case '
             'letters, digits and "-"'),
            ("two labels with one address",
             good({"site.yaml": SITE_YAML + "tags:\n  obst: {de: Äpfel}\n"
                                            "  aepfel: {de: ÄPFEL, en: Apples}\n"}),
             'site.yaml:5: tag "aepfel": its label in de, "ÄPFEL", gives the address '
             '/de/tags/aepfel, which the tag "obst" has (line 4)'),
        ] + [
            # Slugs: the address of a page in its file's language.
            (f"a slug {what}", good({md: f"---\ntitle: A\nslug: {slug}\n---\n",
                                    "pages/0/index.de.md": "---\ntitle: B\nslug: bee\n---\n",
                                    "pages/c/index.de.md": PAGE}),
             f'{md}:3: slug "{slug}": the address /de/{slug} is taken by {by}')
            for what, slug, by in [
                ("of another page", "bee", "the page pages/0/index.de.md:3"),
                ("of another page's folder", "c", "the page pages/c, whose folder has that name"),
                ("of the tags", "tags", "the list of tags /<lang>/tags"),
                ("of the pages of tiles", "page", "the pages of tiles /<lang>/page/<n>"),
                ("of an asset", "css", "the asset /css"),
                ("of a language", "en", "the language /en/"),
            ]
        ] + [
            ("a slug that is no address", good({md: "---\ntitle: A\nslug: Über-uns\n---\n"}),
             f'{md}:3: "slug" is the page\'s address in this language and must be lower-case '
             'letters, digits and "-"'),
            ("a link to a page's folder where its slug differs",
             good({md: PAGE + "[b](/de/b#x)\n",
                   "pages/b/index.de.md": "---\ntitle: B\nslug: bee\n---\n## X\n"}),
             f'{md}:5: link "/de/b#x": the page pages/b has the address /de/bee in de: write that '
             "instead"),
        ] + [
            (f"a link out of the folder: {what}", good({rel: Link(target)}),
             f"{rel}: {LEADS_OUT}")
            for what, rel, target in [
                ("a page's file", "pages/a/p.txt", "../../../outside.txt"),
                ("a file of static/", "static/p.txt", "../../outside.txt"),
                ("a home text", "home.de.md", "../outside.txt"),
                ("a page's folder", "pages/b", "../../outside"),
                ("static/ itself", "static", "../outside"),
                ("a folder in a page", "pages/a/more", "/"),
            ]
        ] + [
            (f"not UTF-8: {what}", good({rel: text}),
             f"{rel}:{line}: not UTF-8: the site's texts must be UTF-8, and this line holds a byte "
             "of another encoding (such as Latin-1)")
            for what, rel, text, line in [
                ("a title", md, b"---\ntitle: Gr\xfc\xdfe\n---\nText\n", 2),
                ("the Markdown", md, b"---\ntitle: A\n---\n\nFl\xfcsse\n", 5),
                ("site.yaml", "site.yaml", SITE_YAML.encode() + b"author: J\xf6rg\n", 3),
                ("a home text", "home.en.md", b"Caf\xe9\n", 1),
                ("a cut sequence", md, b"---\ntitle: \xc3\n---\n", 2),
            ]
        ]
        for what, files, message in cases:
            with self.subTest(what):
                proc, made, _ = run(files)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertEqual(proc.stderr.splitlines()[1:], [message])
                self.assertRegex(proc.stderr.splitlines()[0],
                                 r"^sitegen: the site in .* has 1 problem:$")
                self.assertFalse(made, "a broken site made a bundle")

    def test_every_problem_in_one_run(self):
        proc, made, site = run({
            "site.yaml": "name: X\nbase_url: ftp://x\n",
            "pages/a/index.de.md": "---\ntitle: A\nweight: high\n---\n[x](x.pdf)\n",
            "pages/a/index.en.md": "---\n---\n",
            "pages/Bad/index.de.md": PAGE,
        })
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr.splitlines(), [
            f"sitegen: the site in {site} has 5 problems:",
            'pages/Bad: the folder\'s name is the page\'s address and must be lower-case letters, '
            'digits and "-"',
            'pages/a/index.de.md:3: "weight" must be a whole number',
            'pages/a/index.de.md:5: "x.pdf" names no file of the page\'s folder',
            'pages/a/index.en.md:1: no "title"',
            'site.yaml:2: "base_url" must be the site\'s public https URL, such as '
            "https://example.org",
        ])
        self.assertFalse(made)

    def test_every_alias_problem_in_one_run(self):
        proc, made, site = run(good({
            "pages/a/index.de.md": "---\ntitle: A\naliases: [/old, /de/x]\n---\n",
            "pages/a/index.en.md": "---\ntitle: A\naliases:\n  - /new\n  - /old\n  - css\n---\n",
            "pages/b/index.en.md": "---\ntitle: B\naliases: [/new/, /a]\n---\n",
        }))
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr.splitlines(), [
            f"sitegen: the site in {site} has 4 problems:",
            'pages/a/index.de.md:3: alias "/de/x" is taken by the language /de/',
            'pages/a/index.en.md:5: alias "/old" is taken by the alias at pages/a/index.de.md:3',
            f'pages/a/index.en.md:6: alias "css" {NOT_A_PATH}',
            'pages/b/index.en.md:3: alias "/a" is taken by the page pages/a',
        ])
        self.assertFalse(made)

    def test_every_new_kind_of_problem_in_one_run(self):
        proc, made, site = run({
            "site.yaml": SITE_YAML + "menu:\n  en:\n    - {title: Imprint, url: /en/imprint}\n",
            "home.en.md": "See [the river](/en/river#banks).\n",
            "pages/a/index.de.md": "---\ntitle: A\ndate: 2026-13-01\n---\n[b](/de/b)\n",
            "pages/a/index.en.md": "---\ntitle: A\ndate: 2026-12-21\n---\n## One\n\n[x](#two)\n",
            "pages/a/bad%2fname.txt": "x",
        })
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr.splitlines(), [
            f"sitegen: the site in {site} has 7 problems:",
            'home.en.md:1: link "/en/river#banks": the site has no page "river" in en',
            'pages/a/bad%2fname.txt: a name holding "%2F" cannot be served: it is "/" once '
            "decoded",
            'pages/a/index.de.md:3: "date": 2026-13-01 is no day of the calendar',
            'pages/a/index.de.md:5: link "/de/b": the site has no page "b" in de',
            'pages/a/index.en.md:7: link "#two": no heading of this page has the id "two"',
            'site.yaml: no "author": the feeds of the dated pages name one '
            "(pages/a/index.en.md:3 has a date)",
            'site.yaml:5: link "/en/imprint": the site has no page "imprint" in en',
        ])
        self.assertFalse(made)

    def test_links_that_stay_inside_the_folder_are_followed(self):
        texts = []
        proc, made, _ = run(good({"shared/plan.txt": "the plan, shared",
                                 "pages/a/plan.txt": Link("../../shared/plan.txt"),
                                 "pages/a/more": Link("../../shared"),
                                 "pages/a/index.de.md": PAGE + "[Plan](plan.txt) [P](more/plan.txt)\n",
                                 "pages/b": Link("a")}), texts)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(made)
        # plan.txt and more/plan.txt, of the page a and of b, its link.
        self.assertEqual(texts[0].count("the plan, shared"), 4)
        self.assertIn("/de/b", texts[0])

    def test_a_good_site_makes_its_bundle(self):
        proc, made, _ = run(good({"pages/a/plan.pdf": "%PDF",
                                 "pages/a/index.de.md": PAGE + "[Plan](plan.pdf)\n"}))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, "")
        self.assertTrue(made)

    def test_a_damaged_picture_that_reads_to_its_end_is_named(self):
        proc, made, _ = run(good({"pages/a/index.de.md": COVER, "pages/a/c.jpg": DAMAGED_JPEG}))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, "sitegen: warning: pages/a/c.jpg: VipsJpeg: Corrupt JPEG "
                                      "data: premature end of data segment\n")
        self.assertTrue(made)

    def test_the_texts_are_escaped_in_the_pages(self):
        texts = []
        proc, _, _ = run(good({
            "site.yaml": SITE_YAML.replace("Test site", "A & B") +
                         "home: {en: {title: \"<Home>\", description: \"it's 'home'\"}}\n",
            "pages/a/index.en.md": "---\ntitle: 'Q&A \"now\"'\ndescription: a<b\n---\nx\n",
        }), texts)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # The search's indexes hold the texts as they are, for the server to
        # escape as it writes a hit: the pages are what comes before them.
        self.assertIn("QFSRCH\r\n", texts[0])
        pages = re.sub(r"QFSRCH\r\n.*?(?=search/|\Z)", "", texts[0], flags=re.S)
        for escaped in ["A &amp; B", "&lt;Home&gt;", "it&#39;s &#39;home&#39;",
                        "Q&amp;A &#34;now&#34;", "a&lt;b"]:
            self.assertIn(escaped, pages)
        for plain in ["A & B", "<Home>", "it's", "Q&A", "a<b"]:
            self.assertNotIn(plain, pages)


class ParallelPicturesTest(unittest.TestCase):
    def test_one_thread_and_many_make_the_same_bundle(self):
        site = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "site")
        bundles = []
        with tempfile.TemporaryDirectory(prefix="quillfern-sitegen-") as tmp:
            # More than the CPUs: it takes what it can use, far more than threads can start.
            for jobs in ("1", "8", "99999"):
                out = os.path.join(tmp, f"site-{jobs}.bundle")
                proc = subprocess.run([tool(), site, "-o", out, "--jobs", jobs], capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                with open(out, "rb") as f:
                    bundles.append(f.read())
        self.assertGreater(len(bundles[0]), 100000)
        self.assertEqual(bundles[1:], bundles[:1] * 2)


if __name__ == "__main__":
    unittest.main()
