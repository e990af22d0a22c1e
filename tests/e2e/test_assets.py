import re
import unittest

from harness import LISTING, ServerTestCase, static_file

TEXT = "text/plain; charset=utf-8"
ASSETS = [
    ("/css/input.css", "css/input.css", "text/css; charset=utf-8"),
    ("/css/output.css", "css/output.css", "text/css; charset=utf-8"),
    ("/favicon.png", "favicon.png", "image/png"),
    ("/fonts/Outfit-Latin-Variable.woff2", "fonts/Outfit-Latin-Variable.woff2", "font/woff2"),
    ("/fonts/Outfit-LatinExt-Variable.woff2", "fonts/Outfit-LatinExt-Variable.woff2",
     "font/woff2"),
    ("/js/htmx.min.js", "js/htmx.min.js", "text/javascript; charset=utf-8"),
    ("/robots.txt", "robots.txt", TEXT),
]


def multipart(body, boundary):
    """The parts of a multipart body as (headers, data), headers keyed in lower case."""
    delim = b"--" + boundary.encode()
    pos = body.index(delim) + len(delim)
    parts = []
    while body[pos:pos + 2] != b"--":
        if body[pos:pos + 2] != b"\r\n":
            raise AssertionError(f"bad delimiter line at {pos}")
        head_end = body.index(b"\r\n\r\n", pos + 2)
        headers = {}
        for line in body[pos + 2:head_end].split(b"\r\n"):
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.lower()] = value.strip()
        end = body.index(b"\r\n" + delim, head_end + 4)
        parts.append((headers, body[head_end + 4:end]))
        pos = end + 2 + len(delim)
    return parts


class AssetsTest(ServerTestCase):
    def test_every_asset_whole(self):
        for route, rel, ctype in ASSETS:
            for method in ("GET", "HEAD"):
                with self.subTest(route=route, method=method):
                    data = static_file(rel)
                    resp = self.request(method, route)
                    self.assertEqual(resp.status, 200)
                    self.assertEqual(resp.header("Content-Type"), ctype)
                    self.assertEqual(resp.header("Content-Length"), str(len(data)))
                    self.assertEqual(resp.header("Accept-Ranges"), "bytes")
                    self.assertNotIn("last-modified", resp.names())
                    self.assertNotIn("etag", resp.names())
                    self.assertEqual(resp.body, data if method == "GET" else b"")

    def test_single_range(self):
        png = static_file("favicon.png")
        resp = self.request("GET", "/favicon.png", [("Range", "bytes=0-99")])
        self.assertEqual(resp.status, 206)
        self.assertEqual(resp.header("Content-Range"), f"bytes 0-99/{len(png)}")
        self.assertEqual(resp.header("Content-Length"), "100")
        self.assertEqual(resp.body, png[:100])

    def test_multiple_ranges(self):
        png = static_file("favicon.png")
        size = len(png)
        resp = self.request("GET", "/favicon.png", [("Range", "bytes=0-9,20-29,-5")])
        self.assertEqual(resp.status, 206)
        m = re.fullmatch(r"multipart/byteranges; boundary=(\S+)", resp.header("Content-Type"))
        self.assertIsNotNone(m, resp.header("Content-Type"))
        self.assertEqual(resp.header("Content-Length"), str(len(resp.body)))
        parts = multipart(resp.body, m.group(1))
        want = [(0, 9), (20, 29), (size - 5, size - 1)]
        self.assertEqual(len(parts), len(want))
        for (headers, data), (first, last) in zip(parts, want):
            self.assertEqual(headers.get("content-type"), "image/png")
            self.assertEqual(headers.get("content-range"), f"bytes {first}-{last}/{size}")
            self.assertEqual(data, png[first:last + 1])

    def test_unsatisfiable_and_malformed_ranges(self):
        size = len(static_file("favicon.png"))
        for rng, body, content_range in [
            (f"bytes={size}-", b"invalid range: failed to overlap\n", f"bytes */{size}"),
            (f"bytes={size + 21}-", b"invalid range: failed to overlap\n", f"bytes */{size}"),
            ("lines=0-1", b"invalid range\n", None),
            ("bytes=9-2", b"invalid range\n", None),
        ]:
            with self.subTest(range=rng):
                resp = self.request("GET", "/favicon.png", [("Range", rng)])
                self.assertEqual(resp.status, 416)
                self.assertEqual(resp.body, body)
                self.assertEqual(resp.header("Content-Range"), content_range)
                self.assertEqual(resp.header("Content-Type"), TEXT)
                self.assertEqual(resp.header("X-Content-Type-Options"), "nosniff")

    def test_conditions(self):
        png = static_file("favicon.png")
        resp = self.request("GET", "/favicon.png", [("If-None-Match", "*")])
        self.assertEqual(resp.status, 304)
        self.assertNotIn("content-type", resp.names())
        self.assertNotIn("content-length", resp.names())

        resp = self.request("GET", "/favicon.png",
                            [("If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT")])
        self.assertEqual((resp.status, resp.body), (200, png))

        resp = self.request("GET", "/css/output.css", [("If-Match", '"abc"')])
        self.assertEqual((resp.status, resp.body), (412, b""))

    def test_asset_routes_take_every_method(self):
        resp = self.request("POST", "/js/htmx.min.js", body=b"x=1")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.body, static_file("js/htmx.min.js"))

    def test_localized_file_server(self):
        resp = self.request("GET", "/de/css/output.css")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.header("Content-Type"), "text/css; charset=utf-8")
        self.assertEqual(resp.body, static_file("css/output.css"))

        resp = self.request("GET", "/de/fonts/missing.woff2")
        self.assertEqual((resp.status, resp.body), (404, b"404 page not found\n"))
        self.assertEqual(resp.header("Content-Type"), TEXT)
        self.assertEqual(resp.header("X-Content-Type-Options"), "nosniff")

        resp = self.request("POST", "/de/")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.header("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(resp.body, LISTING)

    def test_folder_and_index_redirects(self):
        for method, target, location in [
            ("POST", "/de/css", "css/"),
            ("GET", "/de/x/index.html", "./"),
            ("GET", "/de/x/index.html?a=1", "./?a=1"),
        ]:
            with self.subTest(method=method, target=target):
                resp = self.request(method, target)
                self.assertEqual(resp.status, 301)
                self.assertEqual(resp.header("Location"), location)
                self.assertNotIn("content-type", resp.names())
                self.assertEqual(resp.body, b"")


if __name__ == "__main__":
    unittest.main()
