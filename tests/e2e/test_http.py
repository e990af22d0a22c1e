import unittest

from harness import (LISTING, Connection, ServerTestCase, fixture, link_orders, request_bytes,
                     static_file)


class HttpTest(ServerTestCase):
    def test_keep_alive(self):
        robots = static_file("robots.txt")
        home = link_orders(fixture("de_home.html"))
        with Connection(self.server.port) as c:
            for method, target, check in [
                ("GET", "/robots.txt", lambda r: r.body == robots),
                ("GET", "/de/", lambda r: r.chunked and r.body in home),
                ("HEAD", "/en/about", lambda r: r.status == 200 and r.body == b""),
                ("GET", "/", lambda r: r.status == 302 and r.header("Location") == "/de/"),
                ("POST", "/de/", lambda r: r.body == LISTING),
                ("GET", "/de/asdf?c", lambda r: b"This is my page Title" in r.body),
            ]:
                with self.subTest(method=method, target=target):
                    c.send(request_bytes(method, target))
                    resp = c.read_response(method)
                    self.assertTrue(check(resp), resp)
                    self.assertNotEqual(resp.header("Connection"), "close")
            # Pipelined: both requests in one write, answers in order.
            c.send(request_bytes("GET", "/de/", [("HX-Request", "true")]) +
                   request_bytes("GET", "/robots.txt"))
            self.assertEqual(c.read_response().body, fixture("de_home.fragment.html"))
            self.assertEqual(c.read_response().body, robots)

    def test_http10_page_is_close_delimited(self):
        with Connection(self.server.port) as c:
            c.send(b"GET /de/ HTTP/1.0\r\n\r\n")
            resp = c.read_response()
            # Either version is right in the status line (RFC 9110, 6.2).
            self.assertIn(resp.version, ("HTTP/1.0", "HTTP/1.1"))
            self.assertEqual(resp.status, 200)
            self.assertEqual(resp.header("Content-Type"), "text/html; charset=utf-8")
            self.assertNotIn("content-length", resp.names())
            self.assertNotIn("transfer-encoding", resp.names())
            self.assertIn(resp.body, link_orders(fixture("de_home.html")))

    def test_clients_that_leave_mid_request(self):
        port = self.server.port
        half_head = Connection(port)
        half_head.send(b"GET /de/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-")
        half_body = Connection(port)
        half_body.send(request_bytes("POST", "/de/", body=b"x" * 100)[:-90])
        # Others are served while those two wait, and after they are gone.
        for step in ("waiting", "gone"):
            with self.subTest(step=step):
                resp = self.request("GET", "/de/asdf", [("HX-Request", "true")])
                self.assertEqual(resp.body, fixture("de_asdf.fragment.html"))
            half_head.close()
            half_body.close()
        self.assertIsNone(self.server.proc.poll())

    def test_missing_host_on_http11(self):
        since = self.mark()
        with Connection(self.server.port) as c:
            c.send(b"GET /de/ HTTP/1.1\r\n\r\n")
            resp = c.read_response()
            self.assertEqual(resp.status, 400)
            self.assertEqual(resp.header("Connection"), "close")
            self.assertTrue(c.closed_by_server())
        self.assert_nothing_logged(since)


if __name__ == "__main__":
    unittest.main()
