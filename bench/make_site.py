#!/usr/bin/env python3
"""A site folder of N pages in both languages and M cover pictures, the same
for the same arguments, for measuring the site tool and a site's server.

    bench/make_site.py OUT --pages N [--pictures M] [--tags T] [--size 2000x1200] [--drawn DIR]

Each page has a German and an English file of a few paragraphs, a list, a
table and links to two other pages, and one to three of T tags (default
40; labels with umlauts, "Gärten 3" and "Gardens 3"); the first M pages
have a cover, a JPEG of blurred colour noise (which compresses about as
well as a photograph, some 300 KB at 2000x1200), drawn with libvips's
command line tool (Debian's libvips-tools). --drawn keeps the drawn covers
in DIR for the next site. The words are real prose, each run of them taken
whole at a random place, so that the site's search has a language's words
to index: the German from Debian's manpages-de (scripts/setup.sh --bench),
the English from /usr/share/common-licenses; a few garden words where those
are missing."""
import argparse
import concurrent.futures
import glob
import gzip
import os
import random
import re
import shutil
import subprocess

WORDS = ("garden river bed seed frost rain light stone path bench tree root leaf "
         "water bridge field morning evening summer winter harvest flower bee").split()


PROSE_BYTES = 4 << 20  # of each language's prose, enough for its words


def roff_text(roff):
    """A manual page's prose: its requests' names and escapes left out."""
    out = []
    for line in roff.splitlines():
        if line.startswith((".\\\"", "'\\\"")):
            continue
        if line.startswith((".", "'")):
            line = line.partition(" ")[2]
        out.append(re.sub(r"\\(f.|s[-+]?\d|\(..|\[[^]]*\]|\*.|.)", " ", line))
    return "\n".join(out)


def prose(lang):
    """The words of a language's prose in their order; WORDS where there is none."""
    text, size = [], 0
    if lang == "de":
        files = sorted(glob.glob("/usr/share/man/de/man*/*.gz"))
        read = lambda f: roff_text(gzip.open(f, "rt", encoding="utf-8", errors="replace").read())
    else:
        files = sorted(f for f in glob.glob("/usr/share/common-licenses/*")
                       if os.path.isfile(f) and not os.path.islink(f))
        read = lambda f: open(f, encoding="utf-8", errors="replace").read()
    for f in files:
        if size >= PROSE_BYTES:
            break
        t = read(f)
        text.append(t)
        size += len(t)
    words = re.findall(r"[^\W\d_]{2,}", " ".join(text))
    return words if len(words) > 1000 else WORDS


VOCABULARY = {}


def text(rng, n, lang="en"):
    words = VOCABULARY.get(lang) or VOCABULARY.setdefault(lang, prose(lang))
    start = rng.randrange(len(words) - n) if len(words) > n else 0
    run = " ".join(words[start:start + n]) or rng.choice(WORDS)
    return run[0].upper() + run[1:] + "."


# The tags' labels: a word and a number, the same word in both languages.
TAG_WORDS = (("Gärten", "Gardens"), ("Flüsse", "Rivers"), ("Bäume", "Trees"), ("Öl", "Oil"),
             ("Übung", "Practice"), ("Straße", "Street"), ("Frühling", "Spring"),
             ("Käse & Brot", "Cheese and bread"))


def tag_labels(n):
    """site.yaml's tags: n keys, each with its labels."""
    lines = ["tags:"]
    for i in range(n):
        de, en = TAG_WORDS[i % len(TAG_WORDS)]
        lines.append(f"  t{i:02d}: {{de: {de} {i}, en: {en} {i}}}")
    return "\n".join(lines) + "\n" if n else ""


def page(rng, uid, lang, title, pages, cover, tags):
    lines = ["---", f"title: {title}", f"description: {text(rng, 12, lang)}",
             f"weight: {rng.randint(0, 9)}"]
    if cover:
        lines += ["cover: cover.jpg", f"cover_alt: {text(rng, 5, lang)}"]
    if tags:
        lines.append("tags: [" + ", ".join(f"t{t:02d}" for t in tags) + "]")
    lines += ["---", ""]
    for _ in range(4):
        lines += [" ".join(text(rng, rng.randint(8, 20), lang) for _ in range(4)), ""]
    lines += [f"- {text(rng, 4, lang)}" for _ in range(3)] + [""]
    lines += ["| a | b |", "|---|---|"] + [f"| {rng.choice(WORDS)} | {rng.randint(1, 99)} |"
                                           for _ in range(3)] + [""]
    for other in rng.sample(pages, min(2, len(pages))):
        lines.append(f"See [{other}](/{lang}/{other}).")
    return "\n".join(lines) + "\n"


def draw_cover(folder, width, height, i, drawn):
    kept = os.path.join(drawn, f"{width}x{height}-{i}.jpg") if drawn else None
    if kept and os.path.exists(kept):
        shutil.copyfile(kept, os.path.join(folder, "cover.jpg"))
        return
    bands = []
    for band in range(3):
        noise, blurred = (os.path.join(folder, f"{name}{band}.v") for name in ("noise", "blur"))
        subprocess.run(["vips", "gaussnoise", noise, str(width), str(height),
                        "--mean", str(60 + (i * 37 + band * 50) % 120), "--sigma", "70",
                        "--seed", str(i * 3 + band)],
                       check=True)
        subprocess.run(["vips", "gaussblur", noise, blurred, "2.5"], check=True)
        os.remove(noise)
        bands.append(blurred)
    joined, cast = os.path.join(folder, "rgb.v"), os.path.join(folder, "rgb8.v")
    subprocess.run(["vips", "bandjoin", " ".join(bands), joined], check=True)
    subprocess.run(["vips", "cast", joined, cast, "uchar"], check=True)
    subprocess.run(["vips", "copy", cast, os.path.join(folder, "cover.jpg[Q=85]")], check=True)
    for f in bands + [joined, cast]:
        os.remove(f)
    if kept:
        os.makedirs(drawn, exist_ok=True)
        shutil.copyfile(os.path.join(folder, "cover.jpg"), kept)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, required=True)
    ap.add_argument("--pictures", type=int, default=0)
    ap.add_argument("--tags", type=int, default=40)
    ap.add_argument("--size", default="2000x1200")
    ap.add_argument("--drawn")
    args = ap.parse_args()
    width, height = (int(x) for x in args.size.split("x"))
    rng = random.Random(args.pages * 1000 + args.pictures)
    # The tags draw from a generator of their own, so the pages' texts stay
    # what they were before pages had tags.
    tag_rng = random.Random(args.pages * 1000 + args.pictures + 1)
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(os.path.join(args.out, "pages"))
    with open(os.path.join(args.out, "site.yaml"), "w") as f:
        f.write("name: A generated site\nbase_url: https://generated.example\n" +
                tag_labels(args.tags))
    uids = [f"p{i:05d}" for i in range(args.pages)]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        drawn = []
        for i, uid in enumerate(uids):
            folder = os.path.join(args.out, "pages", uid)
            os.makedirs(folder)
            cover = i < args.pictures
            tags = sorted(tag_rng.sample(range(args.tags), min(args.tags, tag_rng.randint(1, 3))))
            for lang, word in (("de", "Seite"), ("en", "Page")):
                with open(os.path.join(folder, f"index.{lang}.md"), "w") as f:
                    f.write(page(rng, uid, lang, f"{word} {i}", uids, cover, tags))
            if cover:
                drawn.append(pool.submit(draw_cover, folder, width, height, i, args.drawn))
        for d in drawn:
            d.result()


if __name__ == "__main__":
    main()
