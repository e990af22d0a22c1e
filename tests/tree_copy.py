#!/usr/bin/env python3
"""Mirrors the repository's files into a folder of the build tree, for the
tests that run scripts/dev.sh over a tree they may change: they edit the
copy, never the sources that other tests build from at the same time.

Usage: tests/tree_copy.py REPO COPY

A file of the copy that already holds the repository's bytes is left as it
is, so that a build kept from a run before compiles nothing again; one whose
bytes differ gets them with the current time, so that such a build sees the
change; a new one keeps the repository's time. Files that left the
repository leave the copy. node_modules (installed, not tracked) is linked."""

import os
import shutil
import subprocess
import sys

SKIPPED = {".git", "node_modules", ".cache"}


def tracked(repo):
    """The repository's files, relative to it: those it tracks and the new
    ones it does not ignore."""
    try:
        out = subprocess.run(["git", "-C", repo, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True,
                             capture_output=True).stdout
        return {p for p in out.decode("utf-8", "surrogateescape").split("\0") if p}
    except (OSError, subprocess.CalledProcessError):
        files = set()
        for top, dirs, names in os.walk(repo):
            dirs[:] = [d for d in dirs
                       if d not in SKIPPED and not (top == repo and d.startswith("build"))]
            files.update(os.path.relpath(os.path.join(top, n), repo) for n in names)
        return files


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def mirror(repo, copy):
    files = {f for f in tracked(repo) if os.path.isfile(os.path.join(repo, f))}
    for rel in sorted(files):
        src, dst = os.path.join(repo, rel), os.path.join(copy, rel)
        if os.path.islink(dst):
            os.remove(dst)
        elif os.path.isdir(dst):
            shutil.rmtree(dst)
        if not os.path.exists(dst):
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(src, dst)
        elif not same_bytes(src, dst):
            shutil.copyfile(src, dst)
            shutil.copymode(src, dst)
    for top, dirs, names in os.walk(copy, topdown=True):
        rel_top = os.path.relpath(top, copy)
        if rel_top == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED]
        for n in names:
            rel = os.path.normpath(os.path.join(rel_top, n))
            if rel not in files and rel != "node_modules":
                os.remove(os.path.join(top, n))
    modules = os.path.join(copy, "node_modules")
    if not os.path.lexists(modules) and os.path.isdir(os.path.join(repo, "node_modules")):
        os.symlink(os.path.join(repo, "node_modules"), modules)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    mirror(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
