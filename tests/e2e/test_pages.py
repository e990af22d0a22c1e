import unittest

from harness import (DURATION, Connection, ServerTestCase, document, fixture, link_orders,
                     request_bytes)

HTML = "text/html; charset=utf-8"


class PagesTest(ServerTestCase):
    def stdout_after(self, before, count=1):
        return self.server.wait_stdout(before + count)[before:]

    def assert_page_answer(self, resp):
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.header("Content-Type"), HTML)
        self.assertTrue(resp.chunked)
        self.assertNotIn("content-length", resp.names())

    def test_full_documents(self):
        for target, expected in [
            ("/de/", document("de_home.html", "de")),
            ("/en/", document("de_home.html", "en")),
            ("/de/asdf", document("de_asdf.html", "de")),
            ("/en/asdf", document("de_asdf.html", "en")),
        ]:
            with self.subTest(target=target):
                before = self.stdout_mark()
                resp = self.request("GET", target)
                self.assert_page_answer(resp)
                self.assertIn(resp.body, link_orders(expected))
                self.assertEqual(self.stdout_after(before), [b"layout:  true"])

    def test_fragments(self):
        for target, header, expected in [
            ("/de/", "HX-Request", fixture("de_home.fragment.html")),
            ("/en/asdf", "HX-Request", fixture("de_asdf.fragment.html")),
            ("/en/asdf", "hx-request", fixture("de_asdf.fragment.html")),
            ("/de/a%20b", "HX-Request", fixture("de_asdf.fragment.html")),
        ]:
            with self.subTest(target=target, header=header):
                before = self.stdout_mark()
                resp = self.request("GET", target, [(header, "true")])
                self.assert_page_answer(resp)
                self.assertEqual(resp.body, expected)
                self.assertEqual(self.stdout_after(before), [b"layout:  true"])

    def test_other_header_values_give_the_document(self):
        for value in ["True", "TRUE", "false", "1"]:
            with self.subTest(value=value):
                resp = self.request("GET", "/de/", [("HX-Request", value)])
                self.assertIn(resp.body, link_orders(document("de_home.html", "de")))

    def test_query_c_changes_only_the_stdout_line(self):
        for target, headers, expected in [
            ("/en/asdf?c", [], document("de_asdf.html", "en")),
            ("/en/asdf?c=", [], document("de_asdf.html", "en")),
            ("/en/asdf?x=1&c=1", [("HX-Request", "true")], fixture("de_asdf.fragment.html")),
        ]:
            with self.subTest(target=target, headers=headers):
                before = self.stdout_mark()
                resp = self.request("GET", target, headers)
                self.assertEqual(resp.status, 200)
                if headers:
                    self.assertEqual(resp.body, expected)
                else:
                    self.assertIn(resp.body, link_orders(expected))
                self.assertEqual(self.stdout_after(before), [b"layout:  false"])

    def test_percent_encoded_segment(self):
        since = self.mark()
        resp = self.request("GET", "/de/a%20b")
        self.assert_page_answer(resp)
        self.assertIn(b">This is my page Title</h2>", resp.body)
        self.assertIn(b'<a href="/de/a b" hreflang="de"', resp.body)
        self.assert_request_logged(since, "GET", '"/a b"')

    def test_head_has_headers_only(self):
        with Connection(self.server.port) as c:
            c.send(request_bytes("HEAD", "/en/about", [("Connection", "close")]))
            resp = c.read_response("HEAD")
            self.assertEqual(resp.status, 200)
            self.assertEqual(resp.header("Content-Type"), HTML)
            self.assertNotIn("transfer-encoding", resp.names())
            self.assertEqual(c.read_to_close(), b"")

    def test_log_lines_of_a_full_render(self):
        since = self.mark()
        self.assertEqual(self.request("GET", "/en/asdf").status, 200)
        end = self.server.wait_log(lambda l: l.text.startswith("request "), since, "request line")
        lines = self.server.log()[since:end + 1]
        self.assertEqual([(l.level, l.text) for l in lines[:-1]], [
            ("DEBUG", 'HX-Request value=""'),
            ("INFO", 'path for lang path="[en asdf]"'),
            ("INFO", 'path for lang path="[en asdf]"'),
        ])
        self.assertEqual(lines[-1].level, "INFO")
        self.assertRegex(lines[-1].text, rf"^request method=GET path=/asdf duration={DURATION}$")


if __name__ == "__main__":
    unittest.main()
