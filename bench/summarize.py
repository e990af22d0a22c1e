#!/usr/bin/env python3
"""The Markdown summary of a compare.sh run: the targets first, then every figure.

  summarize.py OUT_DIR     reads settings.txt, runs.tsv, counts.tsv, rss.tsv
"""
import csv
import os
import statistics
import sys

PAGES = ("/de/", "hx:/de/", "/de/asdf", "hx:/de/asdf")
# A row whose floor makes no more than this times nginx's req/s is bound by the
# load generator (the margin is the noise of one run): req/s cannot show who
# is ahead there, CPU per request can.
BOUND = 1.05


def read_tsv(out, name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt_us(us):
    if us is None:
        return "-"
    return "%.2f ms" % (us / 1000) if us >= 1000 else "%.0f µs" % us


def ok(cond):
    return "" if cond is None else (" ✓" if cond else " ✗")


class Runs:
    def __init__(self, rows):
        self.rows = rows

    def of(self, server, path):
        return [r for r in self.rows if r["server"] == server and r["path"] == path]

    def median(self, server, path, field):
        return med([float(r[field]) for r in self.of(server, path)])

    def ratio(self, a, b, path):
        """The ratio of the median req/s, and the per-round ratios."""
        ma, mb = self.median(a, path, "rps"), self.median(b, path, "rps")
        if not ma or not mb:
            return None, []
        by_round = {r["round"]: float(r["rps"]) for r in self.of(b, path)}
        rounds = sorted(float(r["rps"]) / by_round[r["round"]]
                        for r in self.of(a, path) if by_round.get(r["round"]))
        return ma / mb, rounds


def floor_cells(runs, p, has_nginx):
    """ours/floor, floor/nginx, the floor's CPU per request, and the row's target."""
    f, rounds = runs.ratio("ours", "floor", p)
    cells = ["%.2f (%s)" % (f, " ".join("%.2f" % x for x in rounds)) if f else "-"]
    fn, _ = runs.ratio("floor", "nginx", p) if has_nginx else (None, [])
    cells.append("%.2f" % fn if fn else "-")
    cf = runs.median("floor", p, "cpu_us")
    cells.append("%.1f µs" % cf if cf else "-")
    r, _ = runs.ratio("ours", "nginx", p) if has_nginx else (None, [])
    co, cn = runs.median("ours", p, "cpu_us"), runs.median("nginx", p, "cpu_us")
    if not (r and co and cn):
        return cells + ["-"]
    cpu = co / cn
    if p.startswith("close:"):
        target = "req/s %.2fx, CPU %.2fx nginx%s" % (r, cpu, ok(r >= 1.0 and cpu <= 1.0))
    elif fn and fn <= BOUND:
        target = "wrk-bound (floor %.2fx nginx): CPU %.2fx nginx%s" % (fn, cpu, ok(cpu <= 0.83))
    else:
        target = "req/s %.2fx nginx%s" % (r, ok(r >= 1.2))
    if p == "/de/" and f:
        target += "; %.2fx the floor%s" % (f, ok(f >= 0.95))
    return cells + [target]


def main():
    out = sys.argv[1]
    runs = Runs(read_tsv(out, "runs.tsv"))
    counts = {(r["server"], r["path"]): r for r in read_tsv(out, "counts.tsv")}
    rss = read_tsv(out, "rss.tsv")
    servers = list(dict.fromkeys(r["server"] for r in runs.rows if not r["path"].startswith("scaling")))
    paths = list(dict.fromkeys(r["path"] for r in runs.rows if not r["path"].startswith("scaling")))
    has = set(servers)

    def per_req(server, path, value):
        c = counts.get((server, path))
        if not c or not int(c["requests"]):
            return None
        return float(c[value]) / int(c["requests"])

    def srv_segs(server, path):
        c = counts.get((server, path))
        if not c or not int(c["srv_reqs"]):
            return None
        return int(c["srv_segs"]) / int(c["srv_reqs"])

    print("## Settings\n")
    with open(os.path.join(out, "settings.txt")) as f:
        for line in f:
            print("- " + line.rstrip())

    print("\n## Targets\n")
    floor = "floor" in has
    print("`ours/nginx`: ratio of the median req/s (the per-round ratios in brackets); "
          "p99 and CPU per request: medians of the rounds; system calls and segments: "
          "the counting run. Pages must beat nginx with a p99 no worse; every path "
          "nginx and 3x go-log; system calls per page no more than nginx's; one "
          "segment per answer.")
    if floor:
        print("`ours/floor`: against the floor, which answers each path with ours to it. "
              "`target`: a new connection per request (close:) at least nginx's req/s "
              "with at most its CPU per request; a kept-alive row 1.2x nginx's req/s, or, "
              "where the floor makes at most %.2fx nginx's (wrk is the bound there), at "
              "most 0.83x nginx's CPU per request; /de/ also 0.95x the floor." % BOUND)
    print()
    print("| path | ours/nginx | p99 ours / nginx | CPU/req ours / nginx | ours/go-log "
          "| syscalls/req ours / nginx | server segments/answer ours / nginx |"
          + (" ours/floor | floor/nginx | CPU/req floor | target |" if floor else ""))
    print("|---|---|---|---|---|---|---|" + ("---|---|---|---|" if floor else ""))
    for p in paths:
        cells = [p]
        if "nginx" in has:
            r, rounds = runs.ratio("ours", "nginx", p)
            cells.append("%.2f (%s)%s" % (r, " ".join("%.2f" % x for x in rounds), ok(r >= 1.0))
                         if r else "-")
            p99o, p99n = runs.median("ours", p, "p99_us"), runs.median("nginx", p, "p99_us")
            cells.append("%s / %s%s" % (fmt_us(p99o), fmt_us(p99n),
                                        ok(p99o <= p99n) if p in PAGES and p99o and p99n else ""))
            cells.append("%.1f / %.1f µs" % (runs.median("ours", p, "cpu_us") or 0,
                                             runs.median("nginx", p, "cpu_us") or 0))
        else:
            cells += ["-", "-", "-"]
        if "go-log" in has:
            g, _ = runs.ratio("ours", "go-log", p)
            cells.append("%.1fx%s" % (g, ok(g >= 3.0)) if g else "-")
        else:
            cells.append("-")
        so, sn = per_req("ours", p, "syscalls"), per_req("nginx", p, "syscalls")
        cells.append("%.2f / %.2f%s" % (so, sn, ok(so <= sn) if p in PAGES else "")
                     if so is not None and sn is not None else "-")
        go_, gn = srv_segs("ours", p), srv_segs("nginx", p)
        cells.append("%.2f / %.2f" % (go_, gn) if go_ is not None and gn is not None else "-")
        if floor:
            cells += floor_cells(runs, p, "nginx" in has)
        print("| " + " | ".join(cells) + " |")

    phases = {}
    for r in rss:
        phases.setdefault(r["server"], {})[r["phase"]] = r
    idle_n = 0
    for r in rss:
        if r["phase"] == "conns" and r["note"]:
            idle_n = max(idle_n, int(r["note"].split()[0]))
    ours = phases.get("ours", {})
    if ours:
        mib = lambda ph: int(ours[ph]["rss_kb"]) / 1024 if ph in ours else None
        per_conn = ((int(ours["conns"]["rss_kb"]) - int(ours["after_load"]["rss_kb"])) / idle_n
                    if idle_n and "conns" in ours and "after_load" in ours else None)
        print()
        print("Memory: idle %.1f MiB%s; %s KiB per idle keep-alive connection with %d held%s; "
              "%.1f MiB after they closed (%.1f MiB after the load, before them)." % (
                  mib("idle"), ok(mib("idle") <= 8),
                  "%.2f" % per_conn if per_conn is not None else "-", idle_n,
                  ok(per_conn <= 2) if per_conn is not None else "",
                  mib("after_close") or 0, mib("after_load") or 0))
    if "site" in has:
        for p in ("/de/asdf", "hx:/de/asdf"):
            r, rounds = runs.ratio("site", "ours", p)
            if r:
                print("Site build, its page in place of %s: %.2fx ours (%s)%s." % (
                    p, r, " ".join("%.2f" % x for x in rounds), ok(r >= 0.95)))
    if "sample" in has:
        for p in paths:
            if not (p.startswith("/de/") or p.startswith("hx:/de/")) or p in ("/de/", "hx:/de/"):
                continue
            r, rounds = runs.ratio("ours", "sample", p)
            if r:
                print("The site's %s against the sample's /de/asdf: %.2fx (%s)%s." % (
                    p, r, " ".join("%.2f" % x for x in rounds), ok(r >= 1.0)))
    four, one = runs.median("ours", "scaling:/de/", "rps"), runs.median("ours-1cpu", "scaling:/de/", "rps")
    if four and one:
        print("Scaling, GET /de/: %.0f req/s with one worker, %.0f with four: %.2fx%s." % (
            one, four, four / one, ok(four / one >= 3.2)))

    print("\n## Throughput and latency (medians of the rounds)\n")
    print("`rounds`: the per-round ratios to nginx. `CPU/req`: the server's CPU time "
          "(user and system, every thread and process) per request. `steal`: the share "
          "of the server CPUs' time the hypervisor took.\n")
    print("| path | server | req/s | x nginx | rounds | p50 | p99 | CPU/req | steal | errors |")
    print("|---|---|---:|---:|---|---:|---:|---:|---:|---:|")
    for p in paths:
        for s in servers:
            if not runs.of(s, p):
                continue
            r, rounds = runs.ratio(s, "nginx", p) if "nginx" in has else (None, [])
            print("| %s | %s | %.0f | %s | %s | %s | %s | %.1f µs | %.0f%% | %d |" % (
                p, s, runs.median(s, p, "rps"), "%.2f" % r if r else "-",
                " ".join("%.2f" % x for x in rounds), fmt_us(runs.median(s, p, "p50_us")),
                fmt_us(runs.median(s, p, "p99_us")), runs.median(s, p, "cpu_us"),
                runs.median(s, p, "steal"), sum(int(x["errors"]) for x in runs.of(s, p))))

    print("\n## System calls and TCP segments per request (the counting run)\n")
    print("`syscalls`: perf's count of raw_syscalls:sys_enter over the server's threads "
          "and processes, per request; the main ones by name. `nstat`: the host's "
          "TcpOutSegs per request: both ends of every connection, and anything else "
          "the machine sent meanwhile. `server segs`: the segments the server's own "
          "sockets sent per request they got (ss).\n")
    print("| path | server | syscalls | of them | nstat segs | server segs |")
    print("|---|---|---:|---|---:|---:|")
    for p in paths:
        for s in servers:
            c = counts.get((s, p))
            if not c or not int(c["requests"]):
                continue
            reqs = int(c["requests"])
            parts = []
            for item in c["breakdown"].split():
                name, _, v = item.partition("=")
                if int(v) / reqs >= 0.01:
                    parts.append("%s %.2f" % (name, int(v) / reqs))
            segs = srv_segs(s, p)
            print("| %s | %s | %.2f | %s | %.2f | %s |" % (
                p, s, int(c["syscalls"]) / reqs, ", ".join(parts), int(c["nstat_segs"]) / reqs,
                "%.2f" % segs if segs is not None else "-"))

    print("\n## Memory (VmRSS summed over the server's processes, MiB)\n")
    print("| server | threads | idle | after the load | %d idle conns | after they closed | KiB per conn |"
          % idle_n)
    print("|---|---:|---:|---:|---:|---:|---:|")
    for s, ph in phases.items():
        def cell(name):
            return "%.1f" % (int(ph[name]["rss_kb"]) / 1024) if name in ph else "-"
        per = ("%.2f" % ((int(ph["conns"]["rss_kb"]) - int(ph["after_load"]["rss_kb"])) / idle_n)
               if idle_n and "conns" in ph and "after_load" in ph else "-")
        print("| %s | %s | %s | %s | %s | %s | %s |" % (
            s, ph.get("idle", {}).get("threads", "-"), cell("idle"), cell("after_load"),
            cell("conns"), cell("after_close"), per))


if __name__ == "__main__":
    main()
