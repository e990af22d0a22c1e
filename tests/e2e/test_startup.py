import glob
import os
import time
import unittest

from harness import Connection, Server, free_port, port_is_free, request_bytes, start_server

ASSET_ROUTES = [
    "/css/input.css",
    "/css/output.css",
    "/favicon.png",
    "/fonts/Outfit-Latin-Variable.woff2",
    "/fonts/Outfit-LatinExt-Variable.woff2",
    "/js/htmx.min.js",
    "/robots.txt",
]


class StartupTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.servers = []

    def tearDown(self):
        for srv in self.servers:
            srv.stop()

    def launch(self, port_value, port=None):
        srv = Server(port_value, port)
        self.servers.append(srv)
        return srv

    def start_line(self, srv):
        i = srv.wait_log(lambda l: l.text.startswith("Server started"), what="start line")
        return srv.log()[i]

    def assert_failed_start(self, srv, addr):
        self.assertEqual(srv.wait_exit(), 1)
        log = srv.log()
        texts = [(l.level, l.text) for l in log]
        started = texts.index(("INFO", f"Server started addr={addr}"))
        failed = [l for l in log[started + 1:] if l.text.startswith("Server failed to start ")]
        self.assertEqual(len(failed), 1, texts)
        self.assertEqual(failed[0].level, "ERROR")
        self.assertRegex(failed[0].text, r"^Server failed to start error=\S")
        return failed[0].text

    def test_registers_assets_then_starts(self):
        srv = start_server()
        self.servers.append(srv)
        self.start_line(srv)
        log = srv.log()
        self.assertTrue(all(l.ok for l in log[:8]), log)
        self.assertEqual([(l.level, l.text) for l in log[:8]],
                         [("INFO", f"registering file path={p}") for p in ASSET_ROUTES] +
                         [("INFO", f"Server started addr=:{srv.port}")])

    def test_debug_lines_are_written_while_serving(self):
        srv = start_server()
        self.servers.append(srv)
        with Connection(srv.port) as c:
            c.send(request_bytes("GET", "/de/"))
            self.assertEqual(c.read_response().status, 200)
        srv.wait_log(lambda l: l.level == "DEBUG" and l.text == 'HX-Request value=""',
                     what="HX-Request debug line")

    def test_port_text_forms(self):
        for form in ["+{}", "0{}", "+0{}", "000{}"]:
            with self.subTest(form=form):
                port = free_port()
                srv = self.launch(form.format(port), port)
                self.assertEqual(self.start_line(srv).text, f"Server started addr=:{port}")
                self.assertTrue(srv.wait_accepting())
                srv.stop()

    def test_port_8080_by_default(self):
        for value in [None, "", "0", "abc", " 8000", "8000 ", "0x1f40", "8000.5"]:
            with self.subTest(PORT=value):
                if not port_is_free(8080):
                    self.skipTest("port 8080 is in use")
                srv = self.launch(value, 8080)
                self.assertEqual(self.start_line(srv).text, "Server started addr=:8080")
                self.assertTrue(srv.wait_accepting())
                srv.stop()

    def test_unusable_port_fails_after_start_line(self):
        for value in ["-1", "70000"]:
            with self.subTest(PORT=value):
                self.assert_failed_start(self.launch(value), f":{value}")

    def test_port_in_use(self):
        first = start_server()
        self.servers.append(first)
        second = self.launch(str(first.port), first.port)
        error = self.assert_failed_start(second, f":{first.port}")
        self.assertIn("address already in use", error)
        # The first one keeps serving.
        with Connection(first.port) as c:
            c.send(request_bytes("GET", "/robots.txt"))
            self.assertEqual(c.read_response().status, 200)


def cpu_group(cpus):
    """A control group of the test's own whose CPU quota is `cpus`, v2 or v1,
    as its folder; None where this machine lets the test make none."""
    mounts = {}
    with open("/proc/self/mountinfo") as f:
        for line in f:
            left, _, right = line.partition(" - ")
            fields, kinds = left.split(), right.split()
            if kinds[0] == "cgroup2":
                mounts.setdefault("v2", fields[4])
            elif kinds[0] == "cgroup" and "cpu" in kinds[2].split(","):
                mounts.setdefault("v1", fields[4])
    name = f"quillfern-test-{os.getpid()}"
    attempts = []
    if "v2" in mounts:
        attempts.append((os.path.join(mounts["v2"], name),
                         {"cpu.max": f"{cpus * 100000} 100000"}))
    if "v1" in mounts:
        attempts.append((os.path.join(mounts["v1"], name),
                         {"cpu.cfs_period_us": "100000", "cpu.cfs_quota_us": str(cpus * 100000)}))
    for folder, settings in attempts:
        try:
            os.mkdir(folder)
        except OSError:
            continue
        try:
            for file, value in settings.items():
                with open(os.path.join(folder, file), "w") as f:
                    f.write(value)
            return folder
        except OSError:
            os.rmdir(folder)
    return None


class CPUQuotaTest(unittest.TestCase):
    def test_a_quota_of_two_cpus_gives_two_workers(self):
        if len(os.sched_getaffinity(0)) <= 2:
            self.skipTest("the test may use no more CPUs than the quota")
        group = cpu_group(2)
        if group is None:
            self.skipTest("this machine lets the test make no control group with a CPU quota")
        self.addCleanup(os.rmdir, group)

        def join():
            with open(os.path.join(group, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))

        port = free_port()
        srv = Server(str(port), port, preexec_fn=join)
        self.addCleanup(srv.stop)
        self.assertTrue(srv.wait_accepting())

        def names():
            found = []
            for comm in glob.glob(f"/proc/{srv.proc.pid}/task/*/comm"):
                with open(comm) as f:
                    found.append(f.read().strip())
            return found

        # Each worker names itself as it starts, which may come after the
        # first accept; a third one would come in that time too.
        deadline = time.monotonic() + 5
        while names().count("worker") < 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        self.assertEqual(names().count("worker"), 2, names())


if __name__ == "__main__":
    unittest.main()
