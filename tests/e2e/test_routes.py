import unittest

from harness import LISTING, ServerTestCase, request_bytes, static_file

PAGE_TITLE = b">This is my page Title</h2>"


class RoutesTest(ServerTestCase):
    # method, target, status, Location, what the body must be or hold, logged path.
    CASES = [
        ("GET", "/", 302, "/de/", b'<a href="/de/">Found</a>.\n\n', "/"),
        ("GET", "/en/about", 200, None, PAGE_TITLE, "/about"),
        ("GET", "/robots.txt", 200, None, static_file("robots.txt"), "/robots.txt"),
        ("POST", "/robots.txt", 200, None, static_file("robots.txt"), "/robots.txt"),
        ("GET", "/de//about", 301, "/de/about",
         b'<a href="/de/about">Moved Permanently</a>.\n\n', "/de//about"),
        ("GET", "/de/./about", 301, "/de/about",
         b'<a href="/de/about">Moved Permanently</a>.\n\n', "/de/./about"),
        ("GET", "/x/../robots.txt", 301, "/robots.txt",
         b'<a href="/robots.txt">Moved Permanently</a>.\n\n', "/x/../robots.txt"),
        ("GET", "/de/favicon.png", 200, None, PAGE_TITLE, "/favicon.png"),
        ("GET", "/en/css", 200, None, PAGE_TITLE, "/css"),
        ("GET", "/de/css/output.css", 200, None, static_file("css/output.css"),
         "/css/output.css"),
        ("HEAD", "/en/about", 200, None, b"", "/about"),
        ("DELETE", "/de/", 200, None, LISTING, "/"),
        ("POST", "/en", 200, None, LISTING, "/"),
        ("POST", "/de/about", 404, None, b"404 page not found\n", "/about"),
        ("GET", "/de/%2E%2E/robots.txt", 301, "/robots.txt",
         b'<a href="/robots.txt">Moved Permanently</a>.\n\n', "/../robots.txt"),
        ("GET", "*", 400, None, b"", "*"),
    ]

    def test_routes(self):
        for method, target, status, location, body, logged in self.CASES:
            with self.subTest(method=method, target=target):
                since = self.mark()
                resp = self.request(method, target)
                self.assertEqual(resp.status, status)
                self.assertEqual(resp.header("Location"), location)
                if body is PAGE_TITLE:
                    self.assertIn(body, resp.body)
                else:
                    self.assertEqual(resp.body, body)
                self.assert_request_logged(since, method, logged)

    def test_page_links_use_the_path_as_received(self):
        resp = self.request("GET", "/en/about")
        self.assertIn(b'<a href="/de/about" hreflang="de"', resp.body)
        self.assertIn(b'<a href="/en/about" hreflang="en"', resp.body)

    def test_star_target_closes_http11(self):
        resp = self.request("GET", "*")
        self.assertEqual(resp.header("Connection"), "close")

    def test_rejected_requests_are_not_logged(self):
        cases = [
            (b"GARBAGE\r\n\r\n", 400),
            (b"GET /de/ HTTP/9.9.9\r\nHost: x\r\n\r\n", 400),
            (request_bytes("OPTIONS", "*"), 200),
        ]
        for raw, status in cases:
            with self.subTest(raw=raw):
                since = self.mark()
                resp = self.exchange(raw)
                self.assertEqual(resp.status, status)
                if status == 200:
                    self.assertEqual(resp.body, b"")
                self.assert_nothing_logged(since)


if __name__ == "__main__":
    unittest.main()
