import shutil
import subprocess
import unittest

from harness import WAIT, ServerTestCase

HTML = "text/html; charset=utf-8"


def found(target):
    return f'<a href="{target}">Found</a>.\n\n'.encode()


class RedirectTest(ServerTestCase):
    # method, target, Accept-Language, Location, logged path.
    REDIRECTS = [
        ("GET", "/", "en-US,en;q=0.9", "/en/", "/"),
        ("GET", "/", None, "/de/", "/"),
        ("GET", "/asdf?x=1", "fr, en", "/en/asdf?x=1", "/asdf"),
        ("GET", "/asdf?", None, "/de/asdf", "/asdf"),
        ("GET", "/EN/asdf", None, "/de/EN/asdf", "/EN/asdf"),
        ("GET", "/fr/asdf", "fr-FR", "/de/fr/asdf", "/fr/asdf"),
        ("GET", "/a%20b", None, "/de/a b", '"/a b"'),
        ("GET", "/x%3Fy", None, "/de/x%3Fy", "/x?y"),
        ("GET", "/x%23y?q=1", None, "/de/x%23y?q=1", "/x#y"),
        ("HEAD", "/", None, "/de/", "/"),
        ("POST", "/asdf", None, "/de/asdf", "/asdf"),
    ]

    def test_redirects(self):
        for method, target, accept, location, logged in self.REDIRECTS:
            with self.subTest(method=method, target=target, accept=accept):
                since = self.mark()
                headers = [("Accept-Language", accept)] if accept else []
                resp = self.request(method, target, headers)
                self.assertEqual(resp.status, 302)
                self.assertEqual(resp.all("Location"), [location])
                if method in ("GET", "HEAD"):
                    self.assertEqual(resp.header("Content-Type"), HTML)
                else:
                    self.assertNotIn("content-type", resp.names())
                self.assertEqual(resp.body, found(location) if method == "GET" else b"")
                self.assert_request_logged(since, method, logged)

    # target, lang attribute of the page, logged path, what the body holds.
    PASSED_ON = [
        ("/de", "de", "/", b'href="/asdf"><h2'),
        ("/de/", "de", "/", b'href="/asdf"><h2'),
        ("/en/asdf", "en", "/asdf", b">This is my page Title</h2>"),
        ("/en/asdf/", "en", "/asdf", b">This is my page Title</h2>"),
        ("/de?x=1", "de", "/", b'href="/asdf"><h2'),
    ]

    def test_prefix_is_cut(self):
        for target, lang, logged, holds in self.PASSED_ON:
            with self.subTest(target=target):
                since = self.mark()
                resp = self.request("GET", target)
                self.assertEqual(resp.status, 200)
                self.assertTrue(resp.body.startswith(
                    f'<!doctype html><html lang="{lang}"><head>'.encode()), resp.body[:60])
                self.assertIn(holds, resp.body)
                self.assert_request_logged(since, "GET", logged)

    def test_two_segments_reach_the_file_server(self):
        since = self.mark()
        resp = self.request("GET", "/en/a/b")
        self.assertEqual((resp.status, resp.body), (404, b"404 page not found\n"))
        self.assert_request_logged(since, "GET", "/a/b")

    def test_query_is_passed_on_unchanged(self):
        before = self.stdout_mark()
        self.assertEqual(self.request("GET", "/de?c=1").status, 200)
        self.assertEqual(self.server.wait_stdout(before + 1)[before:], [b"layout:  false"])

    def test_crlf_in_path_does_not_split_the_answer(self):
        since = self.mark()
        resp = self.exchange(b"GET /%0d%0aSet-Cookie:x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertEqual(resp.status, 302)
        self.assertNotIn("set-cookie", resp.names())
        self.assertNotIn(b"\nSet-Cookie", resp.head)
        self.assertEqual(resp.all("Location"), ["/de/  Set-Cookie:x"])
        self.assert_request_logged(since, "GET", '"/\\r\\nSet-Cookie:x"')

    def test_curl_follows_accept_language(self):
        curl = shutil.which("curl")
        if not curl:
            self.skipTest("curl is not on PATH")
        done = subprocess.run(
            [curl, "-sS", "-v", "-H", "Accept-Language: en-US,en;q=0.9",
             f"http://127.0.0.1:{self.server.port}/"],
            capture_output=True, timeout=WAIT, check=True)
        self.assertEqual(done.stdout, found("/en/"))
        verbose = done.stderr.decode("latin-1")
        self.assertRegex(verbose, r"(?m)^< HTTP/1\.1 302 Found\r?$")
        self.assertRegex(verbose, r"(?mi)^< Location: /en/\r?$")


if __name__ == "__main__":
    unittest.main()
