#!/usr/bin/env python3
"""The table of a memory-edge session (tools/memory-edge.sh): what became of
every run under each address-space limit.

    python3 tools/memory-edge-table.py OUT

Per limit:
  runs        programs run
  alive       ended with status 0 after the window closed through File > Exit
  failed      runs in which a step failed (a box, a line about memory, or the
              step did not make what it makes)
  named       alive runs whose every failure was told in words: the failed
              step showed a box, a line about memory or a line naming the
              units a fit left undone, and no box or line said only
              "std::bad_alloc" (or "Unknown error")
  retry ok    retries that worked / retries made
  fitted      runs whose sliding analysis (the last step) ended with every
              sliding unit fitted, at its first run or its retry
  failed steps  which steps failed, how often (first runs)
  deaths      signals, hangs (no end within the time given) and other exits

Then every death with the step it died in, where (the first frame outside
the C library, and the first of the program's own) and its last words (the
last line of its error output), and the texts that named failures.
"""

import collections
import os
import re
import subprocess
import sys

BARE = re.compile(r"^\s*(std::)?bad_alloc\s*$|^\s*Unknown error\s*$|std::bad_alloc", re.IGNORECASE)
MEMORY = re.compile(r"memory|bad_alloc", re.IGNORECASE)
SIGNALS = {4: "SIGILL", 6: "SIGABRT", 7: "SIGBUS", 8: "SIGFPE", 9: "SIGKILL", 11: "SIGSEGV", 15: "SIGTERM"}
# Error output that is no program's last words.
NOISE = re.compile(r"^(QStandardPaths:|qt\.qpa\.xcb: QXcbConnection: XCB error)")


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), text)


class Run:
    def __init__(self, folder):
        self.folder = folder
        self.status = None
        self.hang = False
        self.signal = None
        self.frames = []
        self.step = None
        self.closed = False
        self.failures = []  # (step, named)
        self.retries = []  # (step, worked)
        self.failed_steps = []
        self.fitted = False
        self.bare = False
        self.texts = []
        self.last_words = ""
        self.peak = 0
        self.read()

    def read(self):
        status_file = os.path.join(self.folder, "status")
        if os.path.exists(status_file):
            self.status = int(open(status_file).read().strip() or "-1")
        errors = ""
        if os.path.exists(os.path.join(self.folder, "stderr")):
            errors = open(os.path.join(self.folder, "stderr"), errors="replace").read()
        self.hang = os.path.exists(os.path.join(self.folder, "hang"))
        words = [line for line in errors.splitlines() if line.strip() and not NOISE.match(line)]
        if words:
            # A message of two lines (Xlib's fatal error) is one last word.
            self.last_words = words[-1].strip()
            if words[-1][:1].isspace() and len(words) > 1:
                self.last_words = words[-2].strip() + " " + self.last_words
        if "bad_alloc" in errors:
            self.bare = True
        records = os.path.join(self.folder, "records")
        lines = open(records, errors="replace").read().splitlines() if os.path.exists(records) else []
        in_frames = False
        for line in lines:
            if in_frames:
                self.frames.append(line)
                continue
            fields = line.split("\t")
            kind, rest = fields[0], fields[1:]
            if kind in ("step", "retry"):
                self.step = rest[0]
            elif kind in ("box", "line"):
                text = unescape(rest[0]) if rest else ""
                if kind == "box" or MEMORY.search(text):
                    self.texts.append((kind, text))
                    if BARE.search(text):
                        self.bare = True
            elif kind in ("outcome", "retried") and len(rest) >= 5:
                name, result, boxes, memory_lines = rest[0], rest[1], int(rest[3]), int(rest[4])
                why_lines = int(rest[6]) if len(rest) >= 7 else 0
                if result == "failed":
                    self.failures.append((name, boxes + memory_lines + why_lines > 0))
                    if kind == "outcome":
                        self.failed_steps.append(name)
                if kind == "retried" and result != "off":
                    self.retries.append((name, result == "ok"))
                if name == "fit-sliding" and result == "ok":
                    self.fitted = True
                self.step = None
            elif kind == "memory" and len(rest) >= 3:
                self.peak = max(self.peak, int(rest[2]))
            elif kind == "exit":
                self.step = "exit"
            elif kind == "closed":
                self.closed = rest[0] == "0"
                self.step = "after close"
            elif kind == "signal":
                self.signal = rest[1] if len(rest) > 1 else "signal " + rest[0]
                in_frames = True

    @property
    def alive(self):
        return self.status == 0 and self.closed and not self.hang

    @property
    def named(self):
        return self.alive and not self.bare and all(named for _, named in self.failures)

    def death(self):
        if self.alive:
            return None
        if self.hang:
            return "hang"
        if self.signal:
            return self.signal
        if self.status is None:
            return "no status"
        if self.status > 128:
            return SIGNALS.get(self.status - 128, "signal %d" % (self.status - 128))
        if self.status == 0:
            return "ended without closing its window"
        return "exit %d" % self.status

    def where(self):
        """Where the signal came: the faulting frame (the first after the
        handler's two and outside the C library), the first frame that has
        a name, and the first of the program itself."""
        fault, named, program = "", "", ""
        for frame in self.frames[2:]:
            module, name, offset = parse_frame(frame)
            if "libc.so" in module:
                continue
            mine = os.path.basename(module).startswith("velkor_memoryedge")
            if mine and not name:
                name = program_symbol(module, offset)
            if not fault:
                fault = name or "%s+%s" % (os.path.basename(module), offset)
            if name and not named:
                named = name
            if mine and not program:
                program = name
            if named and program:
                break
        at = fault if fault == named or not named else "%s, called from %s" % (fault, named)
        return at, program


def parse_frame(frame):
    """A frame of backtrace_symbols, 'module(name+0x1)[0x..]' or
    'module(+0x1)[0x..]': the module, the demangled name (empty when the
    module does not export it) and the offset."""
    m = re.match(r"^(.*)\((.*)\)\s*\[(0x[0-9a-f]+)\]", frame)
    if not m:
        return frame, "", ""
    name, _, offset = m.group(2).partition("+")
    return m.group(1), demangle(name) if name else "", offset


def program_symbol(module, offset):
    """The program's own functions are in its symbol table, not exported."""
    try:
        found = subprocess.run(["addr2line", "-f", "-e", module, offset], capture_output=True, text=True,
                               timeout=10).stdout.splitlines()
        return demangle(found[0]) if found and found[0] != "??" else ""
    except (OSError, subprocess.SubprocessError):
        return ""


def demangle(name):
    try:
        shown = subprocess.run(["c++filt", "--no-params", name], capture_output=True, text=True, timeout=10)
        return shown.stdout.strip() or name
    except (OSError, subprocess.SubprocessError):
        return name


def main_thread(stacks):
    """The first frames of the main thread (gdb's "Thread 1") of a hung run."""
    if not os.path.exists(stacks):
        return "(no stacks: gdb is missing)"
    section = re.split(r"\n(?=Thread \d+ )", open(stacks, errors="replace").read())
    main = [part for part in section if part.startswith("Thread 1 ")]
    if not main:
        return "(gdb could not read the threads)"
    # gdb writes "#N  0x... in NAME (ARGUMENTS) from/at ...", names demangled.
    names = re.findall(r"^#\d+\s+(?:0x[0-9a-f]+ in )?(.*?) \(", main[0], re.MULTILINE)
    # Without their parameter lists.
    return " < ".join(re.sub(r"\((?!anonymous).*$", "", name)[:80] for name in names[:4])


def limit_key(limit):
    return (1, 0) if limit == "unlimited" else (0, int(limit)) if limit.isdigit() else (2, limit)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: memory-edge-table.py OUT")
    out = sys.argv[1]
    limits = sorted((d for d in os.listdir(out) if d != "desktop" and os.path.isdir(os.path.join(out, d))),
                    key=limit_key)
    header = ("limit KiB", "runs", "alive", "failed", "named", "retry ok", "fitted", "failed steps", "deaths")
    rows, deaths, texts = [], [], collections.Counter()
    for limit in limits:
        runs = [Run(os.path.join(out, limit, d)) for d in sorted(os.listdir(os.path.join(out, limit)))]
        retries = [worked for r in runs for _, worked in r.retries]
        steps = collections.Counter(s for r in runs for s in r.failed_steps)
        ends = collections.Counter(r.death() for r in runs if r.death())
        rows.append((limit, str(len(runs)), str(sum(r.alive for r in runs)),
                     str(sum(bool(r.failures) for r in runs)), str(sum(r.named for r in runs)),
                     "%d/%d" % (sum(retries), len(retries)), str(sum(r.fitted for r in runs)),
                     ", ".join("%s x%d" % (s, n) for s, n in steps.most_common()) or "-",
                     ", ".join("%s x%d" % (d, n) for d, n in ends.most_common()) or "-"))
        for r in runs:
            if r.death():
                at, program = r.where()
                deaths.append((limit, os.path.basename(r.folder), r.death(), r.step or "-", at, program,
                               r.last_words))
            for kind, text in r.texts:
                texts[(kind, re.sub(r"\d+(\.\d+)?", "N", text.strip()))] += 1

    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
    if deaths:
        print("\nDeaths:")
        for limit, run, death, step, at, program, words in deaths:
            print("  %s %s: %s in step %s" % (limit, run, death, step))
            if at:
                print("      at %s" % at)
            if program and program not in at:
                print("      in the program: %s" % program)
            if words:
                print("      last words: %s" % words[:200])
            if death == "hang":
                stacks = os.path.join(out, limit, run, "hang-stacks")
                print("      main thread: %s" % main_thread(stacks))
                print("      stacks: %s" % stacks)
    if texts:
        print("\nTexts of failures (numbers as N), how often:")
        for (kind, text), count in texts.most_common():
            print("  %5d %s: %s" % (count, kind, text.replace("\n", " | ")[:200]))


if __name__ == "__main__":
    main()
