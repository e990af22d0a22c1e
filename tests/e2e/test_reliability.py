"""Hostile and faulty clients against the real binary: the fast runs of
tests/load/reliability.py, with what each must show."""

import os
import sys
import unittest

from harness import Connection, ServerTestCase, binary, request_bytes

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "load"))
import reliability  # noqa: E402

MiB = 1 << 20


def sanitizer():
    """The sanitizers the binary was built with, from its build tree."""
    d = os.path.dirname(os.path.abspath(binary()))
    while d != os.path.dirname(d):
        cache = os.path.join(d, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache) as f:
                for line in f:
                    if line.startswith("QUILL_SANITIZE:"):
                        return line.split("=", 1)[1].strip()
            return ""
        d = os.path.dirname(d)
    return ""


class ReliabilityTest(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        reliability.raise_nofile(4096)
        super().setUpClass()

    def test_large_header_is_served_when_the_server_is_quiet(self):
        with Connection(self.server.port) as c:
            c.send(request_bytes("GET", "/robots.txt", [("X-Big", "a" * (MiB - 200))]))
            self.assertEqual(c.read_response().status, 200)

    def test_open_redirect_through_dot_segments(self):
        # The language redirect of /../\evil.example cleans to /\evil.example,
        # which a browser would follow to another host.
        resp = self.request("GET", "/%2e%2e/%5cevil.example")
        self.assertEqual(resp.status, 302)
        self.assertEqual(resp.header("Location"), "/%5cevil.example")


class RunsTest(unittest.TestCase):
    """Each run on a server of its own."""

    @classmethod
    def setUpClass(cls):
        reliability.raise_nofile(4096)

    def run_on_server(self, run):
        srv = reliability.Server(binary(), nofile=4096)
        try:
            return run(srv)
        finally:
            srv.stop()

    def test_memory_attack_of_1000_clients(self):
        got = self.run_on_server(lambda s: reliability.memory_attack(s, 1000))
        msg = str(got)
        self.assertTrue(got["alive"], msg)
        self.assertGreater(got["refused_503"], 0, msg)
        if "thread" in sanitizer():
            # ThreadSanitizer shadows every byte the heads touch and serves
            # some ten times slower: memory and answer times say nothing.
            return
        # The head budget (64 MiB at most) and what each connection holds
        # besides, well under what 1,000 heads of 1 MiB would take.
        self.assertLess(got["peak_rss_mib"] - got["idle_rss_mib"], 192, msg)
        self.assertLess(got["rss_1.5s_after_mib"] - got["idle_rss_mib"], 48, msg)
        self.assertEqual(got["ordinary"]["failed"], 0, msg)
        self.assertGreater(got["ordinary"]["answered"], 0, msg)

    def test_malformed_requests_never_reach_a_handler(self):
        got = self.run_on_server(reliability.malformed)
        self.assertEqual(got["wrong_status"], [], got)
        self.assertEqual(got["reached_a_handler"], 0, got)
        self.assertTrue(got["alive"], got)

    def test_clients_that_reset_mid_answer(self):
        got = self.run_on_server(lambda s: reliability.resets(s, 150))
        self.assertTrue(got["alive"] and got["served_after"], got)
        # A failed render is logged once, never twice for one request.
        self.assertLessEqual(got["render_errors_logged"], got["page_requests_logged"], got)

    def test_out_of_descriptors_backs_off_and_recovers(self):
        got = reliability.out_of_descriptors(binary())
        self.assertTrue(got["alive"], got)
        self.assertGreater(got["accept_error_lines"], 0, got)
        self.assertEqual(got["longest_delay"], "1s", got)  # the back-off reached its cap
        self.assertLess(got["cpu_while_starved_pct"], 10, got)
        self.assertIsNotNone(got["served_again_after_s"], got)


if __name__ == "__main__":
    unittest.main()
