#!/usr/bin/python3
"""The mutation campaign: mutants of every built module, each run through gaugehost's commands.

Each mutant is a built module with one thing changed: a bit flipped anywhere, a field of the
file header, the optional header or a directory entry set to an awkward value, a word of the
module's records (what ImportTable and Linkage point at) or of its resource directory changed,
or the file cut short. Every mutant is run through `render`, `click`, `help-at`, `check` and
`inspect --cost` with a short --timeout, under an outer time limit, and each run is judged:

  hang         the command outlived --timeout by far (it was killed from outside)
  status       an exit status outside gaugehost's table (0 to 6)
  own-fault    exit 3 for a fault in gaugehost's own code (not code the module jumped to)
  unnamed      exit 3 whose report names no module or no routine
  parity       `check` found nothing, and a command refused to load the module (exit 6)

usage: campaign.py [--count N] [--seed S] [--jobs J] [--keep DIR] GAUGEHOST MODULE.gau...

GAUGEHOST is dist/gaugehost (or any command that runs gaugehost.exe). Prints the figures, and
the first few mutants of each kind of failure; keeps the failing mutants in DIR with --keep.
Exits 1 when any run failed.
"""
import argparse
import concurrent.futures
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

TIMEOUT = 2           # seconds, gaugehost's --timeout
OUTER_LIMIT = 30      # seconds: a command still running then hangs
STATUSES = range(0, 7)


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


class Pe:
    """Enough of a module's layout to aim mutations: headers, sections, directories, exports."""

    def __init__(self, data):
        self.data = data
        self.pe = u32(data, 0x3C)
        self.file_header = self.pe + 4
        self.optional = self.file_header + 20
        self.sections_at = self.optional + u16(data, self.file_header + 16)
        self.sections = []
        for i in range(u16(data, self.file_header + 2)):
            s = self.sections_at + 40 * i
            self.sections.append((u32(data, s + 12), u32(data, s + 8), u32(data, s + 20), u32(data, s + 16)))
        self.directories = self.optional + 96

    def offset(self, rva):
        for va, vsize, raw, rsize in self.sections:
            if va <= rva < va + max(vsize, rsize) and rva - va < rsize:
                return raw + rva - va
        return None

    def directory(self, i):
        return u32(self.data, self.directories + 8 * i), u32(self.data, self.directories + 8 * i + 4)

    def exports(self):
        """File offsets of the records the two exports name."""
        rva, _ = self.directory(0)
        at = self.offset(rva) if rva else None
        if at is None:
            return []
        count, table = u32(self.data, at + 20), self.offset(u32(self.data, at + 28))
        out = []
        for i in range(min(count, 4)):
            o = self.offset(u32(self.data, table + 4 * i)) if table is not None else None
            if o is not None:
                out.append(o)
        return out

    def records(self):
        """File offsets of the words of the records: the exports, and one level of what they point at."""
        image_base = u32(self.data, self.optional + 28)
        words = set()
        frontier = self.exports()
        for depth in range(3):
            nxt = []
            for start in frontier:
                for k in range(0, 64, 4):
                    at = start + k
                    if at + 4 > len(self.data):
                        break
                    words.add(at)
                    o = self.offset(u32(self.data, at) - image_base) if u32(self.data, at) > image_base else None
                    if o is not None and o not in words:
                        nxt.append(o)
            frontier = nxt[:32]
        return sorted(words)

    def resource_words(self):
        rva, size = self.directory(2)
        at = self.offset(rva) if rva else None
        if at is None:
            return []
        return list(range(at, min(at + size, len(self.data)) - 3, 4))


AWKWARD = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x1000, 0x10000000, 0x400000, 0xFFFF]


def put32(b, at, v):
    struct.pack_into("<I", b, at, v & 0xFFFFFFFF)


def mutants(data, rng, count):
    """(description, bytes) pairs: `count` mutants of `data`, drawn from every kind."""
    pe = Pe(data)
    records, resources = pe.records(), pe.resource_words()
    header_fields = list(range(pe.file_header, pe.sections_at + 40 * len(pe.sections), 2))
    kinds = ["bit", "header", "directory", "record", "resource", "cut"]
    for n in range(count):
        kind = kinds[n % len(kinds)]
        b = bytearray(data)
        if kind == "bit":
            at = rng.randrange(len(b))
            bit = rng.randrange(8)
            b[at] ^= 1 << bit
            what = "bit %d of byte 0x%x" % (bit, at)
        elif kind == "header":
            at = rng.choice(header_fields)
            v = rng.choice(AWKWARD + [rng.getrandbits(32)])
            put32(b, at, v)
            what = "header word at 0x%x = 0x%x" % (at, v)
        elif kind == "directory":
            i = rng.randrange(16)
            field = rng.randrange(2)
            at = pe.directories + 8 * i + 4 * field
            size_of_image = u32(data, pe.optional + 56)
            v = rng.choice(AWKWARD + [rng.randrange(size_of_image), rng.randrange(0x1000), size_of_image - 4])
            put32(b, at, v)
            what = "directory %d %s = 0x%x" % (i, "size" if field else "address", v)
        elif kind == "record" and records:
            at = rng.choice(records)
            v = rng.choice(AWKWARD + [u32(data, at) ^ (1 << rng.randrange(32)), u32(data, at) + 4, rng.getrandbits(32)])
            put32(b, at, v)
            what = "record word at 0x%x = 0x%x" % (at, v)
        elif kind == "resource" and resources:
            at = rng.choice(resources)
            v = rng.choice(AWKWARD + [u32(data, at) ^ (1 << rng.randrange(32)), rng.getrandbits(32)])
            put32(b, at, v)
            what = "resource word at 0x%x = 0x%x" % (at, v)
        else:
            cut = rng.randrange(len(b))
            b = b[:cut]
            what = "cut at 0x%x" % cut
        yield what, bytes(b)


COMMANDS = [
    ("render", lambda m, o: ["render", m, "-o", o]),
    ("click", lambda m, o: ["click", m, "10", "10"]),
    ("help-at", lambda m, o: ["help-at", m, "10", "10"]),
    ("check", lambda m, o: ["check", m]),
    ("inspect --cost", lambda m, o: ["inspect", "--cost", m]),
]
RUNS_CODE = {"render", "click", "help-at", "inspect --cost"}


def judge(command, status, text, module_name):
    if status is None:
        return "hang"
    if status not in STATUSES:
        return "status"
    if status == 3 and command in RUNS_CODE:
        # A fault placed in gaugehost's image is gaugehost's own, unless module code jumped there.
        if re.search(r"during the host's own work", text) or (
                "in gaugehost.exe" in text and "jumped there" not in text):
            return "own-fault"
        if module_name not in text or not re.search(r"during |did not return|gauge_|module_|entry point|callback", text):
            return "unnamed"
    return None


def run_one(gaugehost, work, index, what, data, commands):
    name = "m%05d.gau" % index
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    results = []
    for command, args in commands:
        out = os.path.join(work, "m%05d.png" % index)
        try:
            p = subprocess.run([gaugehost] + args(path, out) + (["--timeout", str(TIMEOUT)] if command in RUNS_CODE else []),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=OUTER_LIMIT)
            status, text = p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            status, text = None, ((e.stdout or b"") + (e.stderr or b"")).decode("utf-8", "replace")
        results.append((command, status, text, judge(command, status, text, name)))
    # What check passes loads.
    checked = [status for command, status, _, _ in results if command == "check"]
    if checked == [0]:
        results = [(c, st, t, v or ("parity" if st == 6 and c in RUNS_CODE else None)) for c, st, t, v in results]
    return index, what, path, results


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--count", type=int, default=500, help="mutants in all, shared among the modules")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", help="a folder for the failing mutants")
    ap.add_argument("--commands", default=",".join(c for c, _ in COMMANDS), help="the commands to run, by name")
    ap.add_argument("gaugehost")
    ap.add_argument("modules", nargs="+")
    a = ap.parse_args()
    chosen = [c for c in COMMANDS if c[0] in a.commands.split(",")]
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="mutants.")
    per_module = max(1, a.count // len(a.modules))
    jobs = []
    for m in a.modules:
        with open(m, "rb") as f:
            data = f.read()
        for what, b in mutants(data, rng, per_module):
            jobs.append((os.path.basename(m) + ": " + what, b))
    tally = {}
    failures = {}
    statuses = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        futures = [pool.submit(run_one, a.gaugehost, work, i, what, b, chosen) for i, (what, b) in enumerate(jobs)]
        for fut in concurrent.futures.as_completed(futures):
            index, what, path, results = fut.result()
            failed = False
            for command, status, text, verdict in results:
                statuses[(command, status)] = statuses.get((command, status), 0) + 1
                if verdict:
                    failed = True
                    tally[verdict] = tally.get(verdict, 0) + 1
                    failures.setdefault(verdict, []).append((what, command, status, text.strip()[:400]))
            if failed and a.keep:
                os.makedirs(a.keep, exist_ok=True)
                os.replace(path, os.path.join(a.keep, os.path.basename(path)))
            else:
                os.remove(path)
            png = path[:-4] + ".png"
            if os.path.exists(png):
                os.remove(png)
    os.rmdir(work) if not os.listdir(work) else None
    runs = len(jobs) * len(chosen)
    print("%d mutants of %d modules, %d runs" % (len(jobs), len(a.modules), runs))
    for command, _ in chosen:
        row = ", ".join("exit %s: %d" % ("hang" if s is None else s, n)
                        for (c, s), n in sorted(statuses.items(), key=lambda k: (k[0][1] is None, k[0][1] or 0)) if c == command)
        print("  %-15s %s" % (command, row))
    for verdict in ("hang", "status", "own-fault", "unnamed", "parity"):
        print("%-10s %d" % (verdict, tally.get(verdict, 0)))
        for what, command, status, text in failures.get(verdict, [])[:5]:
            print("    %s | %s | exit %s | %s" % (what, command, status, text.replace("\n", " / ")))
    return 1 if tally else 0


if __name__ == "__main__":
    sys.exit(main())
