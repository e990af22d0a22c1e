#!/usr/bin/env python3
"""What a site costs as it grows: for sites of N pages in two languages and
M cover pictures (bench/make_site.py), the site tool's first build, a page
edit and a picture change, its peak memory, the bundle's and the
executable's size, the search's indexes (a page's share of them, and
against the text of the pages' files that they index), the server's
start-up time, with the indexes, and resident memory, and the largest page
of a tag (of every address of the sitemap under /tags/).

    bench/site_figures.py [--sites 100x0,1000x200] [--server BIN] [--sitegen BIN]
                          [--work DIR] [--jobs N]
    bench/site_figures.py --dev 1000x200 [--work DIR]

Default: the release build's server and tool (cmake --preset release), and
the sites 100x0 1000x0 5000x0 100x100 1000x100 1000x200 1000x500 5000x500.
"An edit served" is the tool's run plus the start-up of the new server to
its first answer, as scripts/dev.sh serves it (without the watcher's own
delay). Prints a Markdown table; run it under flock with the benchmarks.

--dev: scripts/dev.sh itself on one such site (its build in WORK/dev): the
time from saving a page to its new title served, and from saving a cover
to its new variant served."""
import argparse
import glob
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run_tool(cmd):
    """Wall seconds and peak resident MiB of one run of the tool."""
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    took = time.monotonic() - t0
    err = proc.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(cmd)} failed:\n{err}")
    return took, usage.ru_maxrss / 1024


def start_up(binary, port):
    """Milliseconds from exec to the first answer of GET /de/, the resident
    MiB then, and the size of that answer's body."""
    env = dict(os.environ, PORT=str(port))
    t0 = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        while True:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=2)
                break
            except OSError:
                if proc.poll() is not None:
                    raise SystemExit(f"{binary} ended at start-up")
                time.sleep(0.0005)
        s.sendall(b"GET /de/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        data = b""
        while chunk := s.recv(1 << 20):
            data += chunk
        s.close()
        took = (time.monotonic() - t0) * 1000
        with open(f"/proc/{proc.pid}/status") as f:
            rss = int(next(l for l in f if l.startswith("VmRSS")).split()[1]) / 1024
        body = len(data.split(b"\r\n\r\n", 1)[1])
        return took, rss, body
    finally:
        proc.kill()
        proc.wait()


def search_indexes(executable, server):
    """The bytes of the search indexes of the bundle appended to `server`
    (internal/components/page/bundle_format.h): the named blobs search/<lang>."""
    with open(executable, "rb") as f:
        data = f.read()
    at = (os.path.getsize(server) + 4095) // 4096 * 4096
    assert data[at:at + 8] == b"QFSITE\r\n", "no bundle where sitegen puts it"
    index_offset, = struct.unpack_from("<Q", data, at + 32)
    files, rows, blobs, _ = struct.unpack_from("<4I", data, at + index_offset)
    entry = at + index_offset + 16 + files * 56 + rows * 120
    sizes = {}
    for i in range(blobs):
        name_off, name_size, _, size = struct.unpack_from("<4Q", data, entry + 32 * i)
        name = data[at + name_off:at + name_off + name_size].decode()
        if name.count("/") == 1 and name.startswith("search/"):
            sizes[name] = size
    return sizes


def page_text_bytes(site):
    """The bytes of the pages' texts that the search indexes: each page
    file's title, description and Markdown."""
    total = 0
    for path in glob.glob(os.path.join(site, "pages", "*", "index.*.md")):
        with open(path, encoding="utf-8") as f:
            _, front, body = f.read().split("---\n", 2)
        total += len(body.encode())
        for line in front.splitlines():
            if line.startswith(("title: ", "description: ")):
                total += len(line.split(": ", 1)[1].encode())
    return total
def largest_tag_page(binary, port):
    """The largest body, whole or as a fragment, of the pages under /<lang>/tags
    that the sitemap names, in bytes, and how many there are."""
    proc = subprocess.Popen([binary], env=dict(os.environ, PORT=str(port)),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    origin = f"http://127.0.0.1:{port}"
    try:
        for _ in range(2000):
            try:
                sitemap = fetch(origin + "/sitemap.xml").decode()
                break
            except OSError:
                time.sleep(0.005)
        paths = [u.split("/", 3)[3] for u in re.findall(r"<loc>([^<]*)</loc>", sitemap)]
        paths = ["/" + p for p in paths if re.match(r"^(de|en)/tags(/|$)", p)]
        largest = 0
        for path in paths:
            largest = max(largest, len(fetch(origin + path)))
            req = urllib.request.Request(origin + path, headers={"HX-Request": "true"})
            with urllib.request.urlopen(req, timeout=5) as res:
                largest = max(largest, len(res.read()))
        return largest, len(paths)
    finally:
        proc.kill()
        proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fetch(url):
    with urllib.request.urlopen(url, timeout=5) as res:
        return res.read()


def dev_loop(args, shape):
    pages, pictures = (int(x) for x in shape.split("x"))
    site = os.path.join(args.work, f"dev-site-{shape}")
    subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), site, "--pages",
                    str(pages), "--pictures", str(pictures), "--drawn",
                    os.path.join(args.work, "drawn")], check=True)
    port = free_port()
    env = dict(os.environ, SITE=site, PORT=str(port),
               QUILLFERN_DEV_BUILD=os.path.join(args.work, "dev"))
    log = open(os.path.join(args.work, "dev.log"), "w")
    dev = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "dev.sh")], env=env,
                           stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    origin = f"http://127.0.0.1:{port}"

    def wait(ok, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                if ok():
                    return
            except OSError:
                pass
            time.sleep(0.01)
        raise SystemExit(f"dev.sh: not within {limit} s (see {log.name})")

    try:
        wait(lambda: b"Seite 0" in fetch(origin + "/de/p00000"), 900)
        page = os.path.join(site, "pages", "p00000", "index.de.md")
        with open(page) as f:
            text = f.read()
        t0 = time.monotonic()
        with open(page, "w") as f:
            f.write(text.replace("title: Seite 0", "title: Seite 0, neu"))
        wait(lambda: b"Seite 0, neu" in fetch(origin + "/de/p00000"), 60)
        edit = time.monotonic() - t0
        row = f"| {pages} × {pictures} | page edit served {edit:.2f} s"
        if pictures:
            variant = origin + "/p00000/cover-480w.webp"
            before = fetch(variant)
            cover = os.path.join(site, "pages", "p00000", "cover.jpg")
            subprocess.run(["vips", "flip", cover, cover + ".jpg", "horizontal"], check=True)
            t0 = time.monotonic()
            os.replace(cover + ".jpg", cover)
            wait(lambda: fetch(variant) != before, 60)
            row += f" | picture change served {time.monotonic() - t0:.2f} s"
        print(row + " |", flush=True)
    finally:
        os.killpg(dev.pid, signal.SIGTERM)
        dev.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sites", default="100x0,1000x0,5000x0,100x100,1000x100,1000x200,1000x500,5000x500")
    ap.add_argument("--server", default=os.path.join(ROOT, "build/release/cmd/quillfern/quillfern"))
    ap.add_argument("--sitegen", default=os.path.join(ROOT, "build/release/cmd/sitegen/sitegen"))
    ap.add_argument("--work", default="/tmp/quillfern-site-figures")
    ap.add_argument("--jobs", default=None)
    ap.add_argument("--dev")
    args = ap.parse_args()
    if args.dev:
        os.makedirs(args.work, exist_ok=True)
        dev_loop(args, args.dev)
        return
    os.makedirs(args.work, exist_ok=True)
    drawn = os.path.join(args.work, "drawn")
    jobs = ["--jobs", args.jobs] if args.jobs else []
    print("| pages × pictures | first build | its peak memory | page edit served | picture change "
          "served | bundle | executable | search indexes: a page's / × its text | start-up "
          "| resident after start | home page (de) | largest tag page |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for shape in args.sites.split(","):
        pages, pictures = (int(x) for x in shape.split("x"))
        site = os.path.join(args.work, f"site-{shape}")
        subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), site, "--pages",
                        str(pages), "--pictures", str(pictures), "--drawn", drawn], check=True)
        out = os.path.join(args.work, f"server-{shape}")
        made = os.path.join(args.work, f"pictures-{shape}")
        shutil.rmtree(made, ignore_errors=True)
        tool = [args.sitegen, site, "--onto", args.server, "-o", out, "--pictures", made] + jobs
        first, peak = run_tool(tool)
        starts = [start_up(out, free_port()) for _ in range(5)]
        start_ms = statistics.median(s[0] for s in starts)
        rss = statistics.median(s[1] for s in starts)
        home = starts[0][2]
        tag_page, tag_pages = largest_tag_page(out, free_port())

        page = os.path.join(site, "pages", "p00000", "index.de.md")
        with open(page) as f:
            text = f.read()
        with open(page, "w") as f:
            f.write(text.replace("title: Seite 0", "title: Seite 0, neu"))
        edit, _ = run_tool(tool)
        edit += start_up(out, free_port())[0] / 1000
        picture = ""
        if pictures:
            cover = os.path.join(site, "pages", "p00000", "cover.jpg")
            subprocess.run(["vips", "flip", cover, cover + ".jpg", "horizontal"], check=True)
            os.replace(cover + ".jpg", cover)
            change, _ = run_tool(tool)
            change += start_up(out, free_port())[0] / 1000
            picture = f"{change:.2f} s"
        size = os.path.getsize(out)
        bundle = size - os.path.getsize(args.server)
        indexes = sum(search_indexes(out, args.server).values())
        text = page_text_bytes(site)
        print(f"| {pages} × {pictures} | {first:.2f} s | {peak:.0f} MiB | {edit:.2f} s | {picture} | "
              f"{bundle / 1e6:.1f} MB | {size / 1e6:.1f} MB | "
              f"{indexes / (2 * pages):,.0f} B / {indexes / text:.2f} | {start_ms:.1f} ms | "
              f"{rss:.1f} MiB | {home / 1e3:.1f} KB | {tag_page / 1e3:.1f} KB of {tag_pages} |",
              flush=True)


if __name__ == "__main__":
    main()
