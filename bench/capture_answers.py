#!/usr/bin/env python3
"""Every kind of answer a binary gives, byte for byte, with the Date masked
(and the boundary of a multipart answer).

    bench/capture_answers.py BINARY OUT [PORT]
    bench/capture_answers.py --site BINARY OUT [PORT]
    bench/capture_answers.py --crawl BINARY OUT [PORT]

--site: also the answers of a server with the example site (examples/site):
its pages, fragments and pages without a page, its files and pictures.

--crawl: the answers of a server with any site, found from what it serves:
every address of its sitemap whole, as a fragment, as a history restore and
as HEAD; for each language a page that does not exist, the pages the
sitemap has in another language only, pages of tiles past the last, paths
below a page and a missing file; every alias and every file it registers
(the sitemap, robots.txt, the stylesheet, the feeds, the pages' files and
pictures), also under each language. Bodies over 64 KB are written as their
length and SHA-256.

Starts BINARY on PORT (default 19380), sends one request of every kind it
answers (pages and fragments, each asset kind, HEAD, ranges, conditionals,
redirects, the refusals, pipelined requests, HTTP/1.0, keep-alive and close),
writes what came back to OUT and stops the binary. Two captures of builds
that should answer alike compare with cmp(1): a change that moves code
around must leave them identical.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ET

IDLE = 0.4  # a kept-alive connection has answered when it is this quiet

LONG_TARGET = "/de/" + "a" * (1 << 20)
BIG_FIELD = "X-Big: " + "b" * (1 << 20)

# (name, raw request bytes); a kept-alive answer ends when the line goes quiet.
CASES = [
    ("page de", b"GET /de/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("page en", b"GET /en/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("page other", b"GET /de/asdf HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("fragment", b"GET /de/ HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n\r\n"),
    ("fragment other", b"GET /en/asdf HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n\r\n"),
    ("history restore",
     b"GET /de/ HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\nHX-History-Restore-Request: true\r\n\r\n"),
    ("page HEAD", b"HEAD /de/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("page query", b"GET /de/?q=1&r=%20 HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("page no slash", b"GET /de HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("favicon", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("robots", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("css", b"GET /css/output.css HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("js", b"GET /js/htmx.min.js HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("font", b"GET /fonts/Outfit-Latin-Variable.woff2 HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("font ext", b"GET /fonts/Outfit-LatinExt-Variable.woff2 HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("asset HEAD", b"HEAD /js/htmx.min.js HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("asset HEAD small", b"HEAD /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("range 206", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1023\r\n\r\n"),
    ("range suffix", b"GET /js/htmx.min.js HTTP/1.1\r\nHost: x\r\nRange: bytes=-100\r\n\r\n"),
    ("range open", b"GET /css/output.css HTTP/1.1\r\nHost: x\r\nRange: bytes=20000-\r\n\r\n"),
    ("range multi", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-3,10-12\r\n\r\n"),
    ("range 416", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nRange: bytes=99999-\r\n\r\n"),
    ("range bad unit", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nRange: lines=1-2\r\n\r\n"),
    ("range HEAD", b"HEAD /favicon.png HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n"),
    ("if-range", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\nIf-Range: \"x\"\r\n\r\n"),
    ("if-modified-since",
     b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: Sun, 20 Dec 2026 00:00:00 GMT\r\n\r\n"),
    ("if-none-match", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nIf-None-Match: *\r\n\r\n"),
    ("if-match", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nIf-Match: \"nope\"\r\n\r\n"),
    ("redirect root", b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("redirect root en", b"GET / HTTP/1.1\r\nHost: x\r\nAccept-Language: en-GB,en;q=0.9\r\n\r\n"),
    ("redirect query", b"GET /?a=b HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("redirect folder", b"GET /css/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("redirect clean", b"GET //de/../en/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("redirect dot", b"GET /de/./asdf HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("redirect HEAD", b"HEAD / HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("listing", b"GET /de/css/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("index", b"GET /de/index.html HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("404 asset", b"GET /js/nope.js HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("404 page", b"GET /de/js/nope.js HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("404 POST", b"POST /de/asdf HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"),
    ("DELETE page", b"DELETE /de/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("POST asset", b"POST /favicon.png HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"),
    ("PUT asset", b"PUT /robots.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"),
    ("POST page", b"POST /de/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"),
    ("POST chunked", b"POST /de/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
    ("OPTIONS", b"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("400 line", b"GARBAGE\r\n\r\n"),
    ("400 no host", b"GET /de/ HTTP/1.1\r\n\r\n"),
    ("400 two hosts", b"GET /de/ HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"),
    ("400 bad field", b"GET /de/ HTTP/1.1\r\nHost: x\r\nBad Field: y\r\n\r\n"),
    ("400 bad length", b"POST /de/ HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n"),
    ("long target", ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % LONG_TARGET).encode()),
    ("431", ("GET /de/ HTTP/1.1\r\nHost: x\r\n%s\r\n\r\n" % BIG_FIELD).encode()),
    ("505", b"GET /de/ HTTP/2.0\r\nHost: x\r\n\r\n"),
    ("505 old", b"GET /de/ HTTP/0.9\r\n\r\n"),
    ("400 gzip", b"POST /de/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"),
    ("501", b"POST /de/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"),
    ("417", b"POST /de/ HTTP/1.1\r\nHost: x\r\nExpect: magic\r\nContent-Length: 1\r\n\r\nx"),
    ("100 continue", b"POST /de/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok"),
    ("pipelined", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /de/ HTTP/1.1\r\nHost: x\r\n\r\n"
     b"HEAD /favicon.png HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("pipelined close", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n"
     b"GET /de/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("http/1.0 page", b"GET /de/ HTTP/1.0\r\n\r\n"),
    ("http/1.0 asset", b"GET /favicon.png HTTP/1.0\r\n\r\n"),
    ("http/1.0 keep-alive page", b"GET /de/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"),
    ("http/1.0 keep-alive asset", b"GET /css/output.css HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"),
    ("http/1.0 redirect", b"GET / HTTP/1.0\r\n\r\n"),
    ("close page", b"GET /de/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
    ("close asset", b"GET /js/htmx.min.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
    ("close range", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes=5-9\r\n\r\n"),
    ("close redirect", b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
    ("close 404", b"GET /js/nope.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
    ("keep-alive twice", b"GET /css/output.css HTTP/1.1\r\nHost: x\r\n\r\n"),
]

# The example site's answers: what a site's bundle holds.
SITE_CASES = [
    ("site home", b"GET /en/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site home fragment", b"GET /de/ HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n\r\n"),
    ("site page", b"GET /de/garden HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site page slash", b"GET /en/garden/ HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site fragment", b"GET /en/garden HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n\r\n"),
    ("site restore", b"GET /en/notes HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n"
     b"HX-History-Restore-Request: true\r\n\r\n"),
    ("site page HEAD", b"HEAD /de/notes HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site one language", b"GET /en/workshop HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site not in language", b"GET /de/workshop HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site not in language fragment",
     b"GET /de/workshop HTTP/1.1\r\nHost: x\r\nHX-Request: true\r\n\r\n"),
    ("site no page", b"GET /en/nothing HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site draft", b"GET /de/idea HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site file", b"GET /notes/aussaat.txt HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site file localized", b"GET /en/notes/aussaat.txt HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site cover", b"GET /garden/cover.jpg HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site variant", b"GET /garden/cover-800w.webp HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site variant range", b"GET /river/cover-480w.jpg HTTP/1.1\r\nHost: x\r\nRange: bytes=0-99\r\n\r\n"),
    ("site sitemap", b"GET /sitemap.xml HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site robots", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site icon", b"GET /favicon.png HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("site markdown", b"GET /garden/index.de.md HTTP/1.1\r\nHost: x\r\n\r\n"),
]

DATE = re.compile(rb"\r\nDate: [^\r\n]*\r\n")
BOUNDARY = re.compile(rb"boundary=([0-9A-Za-z]+)")


def mask(answer):
    """The Date and the random boundary of a multipart answer, masked."""
    answer = DATE.sub(b"\r\nDate: <masked>\r\n", answer)
    for boundary in set(BOUNDARY.findall(answer)):
        answer = answer.replace(boundary, b"<boundary>")
    return answer


def exchange(port, request, second=None):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(IDLE)
    got = bytearray()
    s.sendall(request)
    sends = [second] if second else []
    while True:
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            if sends:
                s.sendall(sends.pop())
                continue
            break
        except ConnectionResetError:
            got += b"<reset>"
            break
        if not chunk:
            got += b"<closed>"
            break
        got += chunk
    s.close()
    return bytes(got)


def unquote_value(v):
    """A value of a log line: bare, or between double quotes with escapes."""
    if v.startswith('"'):
        return json.loads(re.sub(r"\\x([0-9a-fA-F]{2})", r"\\u00\1", v))
    return v


def registered(log):
    """The files and aliases a server registered as it started, by its log."""
    files, aliases = [], []
    field = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S+)')
    for line in log.splitlines():
        attrs = {k: unquote_value(v) for k, v in field.findall(line)}
        if " INFO registering file " in line:
            files.append(attrs["path"])
        elif " INFO registering alias " in line:
            aliases.append(attrs["path"])
    return files, aliases


def get(path, fields=(), method="GET"):
    target = urllib.parse.quote(path, safe="/-._~!$&'()*+,;=:@")
    head = "%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" % (method, target)
    return (head + "".join(f + "\r\n" for f in fields) + "\r\n").encode()


def crawl_cases(port, log):
    """(name, request) for every answer of the site the server at `port` carries."""
    sitemap = exchange(port, get("/sitemap.xml"))
    body = sitemap.split(b"\r\n\r\n", 1)[1].removesuffix(b"<closed>")
    root = ET.fromstring(body)
    ns = {"s": "http://www.sitemaps.org/schemas/sitemap/0.9", "x": "http://www.w3.org/1999/xhtml"}
    pages, languages, alternates = [], set(), []
    for url in root.findall("s:url", ns):
        loc = urllib.parse.urlsplit(url.find("s:loc", ns).text).path
        pages.append(urllib.parse.unquote(loc))
        languages.add(loc.split("/")[1])
        alternates.append({l.get("hreflang") for l in url.findall("x:link", ns)})
    cases = []
    hx = ("HX-Request: true",)
    restore = ("HX-Request: true", "HX-History-Restore-Request: true")
    for path in pages:
        cases += [("page " + path, get(path)), ("fragment " + path, get(path, hx)),
                  ("restore " + path, get(path, restore)), ("HEAD " + path, get(path, (), "HEAD")),
                  ("slash " + path, get(path.rstrip("/") + "/"))]
    for lang in sorted(languages):
        numbers = [int(p.rsplit("/", 1)[1]) for p in pages if p.startswith(f"/{lang}/page/")]
        past = max(numbers, default=1) + 1
        for path in [f"/{lang}/no-such-page", f"/{lang}/page/{past}", f"/{lang}/page/1",
                     f"/{lang}/page/02", f"/{lang}/page/x", f"/{lang}/page/", f"/{lang}/page/2/x",
                     f"/{lang}/page", f"/{lang}/a/b", f"/{lang}/favicon.png", f"/{lang}/feed.xml",
                     f"/{lang}/sitemap.xml"]:
            for name, fields in (("", ()), ("fragment ", hx)):
                cases.append((f"missing {name}{path}", get(path, fields)))
        cases.append((f"POST /{lang}/", get(f"/{lang}/", (), "POST")))
        # Escapes the path's segments decode to, as they are sent.
        for raw in ["a%2Fb", "page/a%2Fb", "page/%2A", "%2A", "page/2%2F", "page%2F2"]:
            target = f"/{lang}/{raw}"
            cases.append((f"escaped {target}",
                          f"GET {target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode()))
    # Pages in some languages only, asked for in the others.
    for path, langs in zip(pages, alternates):
        rest = path.split("/", 2)[2]
        for lang in sorted(languages - langs):
            for name, fields in (("", ()), ("fragment ", hx)):
                cases.append((f"missing in language {name}/{lang}/{rest}",
                              get(f"/{lang}/{rest}", fields)))
    files, aliases = registered(log)
    for path in aliases:
        cases += [("alias " + path, get(path)), ("alias HEAD " + path, get(path, (), "HEAD"))]
    uids = {p.split("/")[2] for p in pages if p.count("/") == 2 and p.split("/")[2]}
    for path in files:
        cases.append(("file " + path, get(path)))
        for lang in sorted(languages):
            cases.append((f"file /{lang}{path}", get(f"/{lang}{path}")))
        if path.split("/")[1] in uids:
            cases.append(("missing file " + path, get(path + ".missing")))
    cases.append(("ranged sitemap", get("/sitemap.xml", ("Range: bytes=10-99",))))
    cases.append(("conditional robots", get("/robots.txt", ("If-None-Match: *",))))
    return sorted(set(cases))


def shortened(answer):
    """An answer whose body is over 64 KB, as its head, length and hash."""
    head, sep, body = answer.partition(b"\r\n\r\n")
    if len(body) <= 65536:
        return answer
    return head + sep + b"<%d bytes, sha256 %s>" % (len(body), hashlib.sha256(body).hexdigest().encode())


def main():
    args = sys.argv[1:]
    cases = CASES
    crawl = args and args[0] == "--crawl"
    if args and args[0] == "--site":
        cases = CASES + SITE_CASES
    if args and args[0] in ("--site", "--crawl"):
        args = args[1:]
    binary, out = args[0], args[1]
    port = int(args[2]) if len(args) > 2 else 19380
    env = dict(os.environ, PORT=str(port))
    log = tempfile.TemporaryFile()
    server = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.025)
        if crawl:
            log.seek(0)
            cases = crawl_cases(port, log.read().decode("utf-8", "replace"))
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            futures = []
            for name, request in cases:
                second = request if name == "keep-alive twice" else None
                futures.append((name, pool.submit(exchange, port, request, second)))
            with open(out, "wb") as f:
                for name, future in futures:
                    answer = mask(future.result())
                    if crawl:
                        answer = shortened(answer)
                    f.write(b"=== %s (%d bytes)\n" % (name.encode(), len(answer)))
                    f.write(answer)
                    f.write(b"\n")
    finally:
        server.terminate()
        server.wait()
        log.close()


if __name__ == "__main__":
    main()
