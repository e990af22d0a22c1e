#!/usr/bin/env python3
"""One wrk run as a line of numbers (compare.sh).

  wrk_result.py RAW CLK_TCK CPU_TICKS_BEFORE CPU_TICKS_AFTER T0 T1 STEAL

Prints: req/s, p50 and p99 latency in microseconds, requests, errors (socket
errors and answers other than 2xx or 3xx), the server's CPU time per request
in microseconds, and the steal percentage passed in.
"""
import re
import sys

UNITS = {"us": 1, "ms": 1e3, "s": 1e6, "m": 6e7}


def latency_us(text, pct):
    m = re.search(r"^\s+%s%%\s+([\d.]+)(us|ms|s|m)\s*$" % pct, text, re.M)
    return float(m.group(1)) * UNITS[m.group(2)] if m else 0.0


def main():
    raw, hz, c0, c1, t0, t1, steal = sys.argv[1:8]
    try:
        text = open(raw).read()
    except OSError:
        text = ""
    m = re.search(r"^Requests/sec:\s+([\d.]+)", text, re.M)
    rps = float(m.group(1)) if m else 0.0
    m = re.search(r"^\s+(\d+) requests in", text, re.M)
    requests = int(m.group(1)) if m else 0
    errors = 0
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
    if m:
        errors += sum(int(g) for g in m.groups())
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    if m:
        errors += int(m.group(1))
    cpu_s = (int(c1) - int(c0)) / int(hz)
    cpu_us = cpu_s / requests * 1e6 if requests else 0.0
    print("%.0f %.0f %.0f %d %d %.2f %s" % (
        rps, latency_us(text, 50), latency_us(text, 99), requests, errors, cpu_us, steal))


if __name__ == "__main__":
    main()
