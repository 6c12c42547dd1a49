#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails each file-system call of representative batch runs in turn, and checks what each
run leaves behind and says.

    sweep.py --drvset BIN --flib BIN --source TREE [--jobs N] [--only CASE[:CALL[:ERROR[:N]]]]
             [--summary] [--keep DIR] [--every K] [--list]

Each case is a batch run of drvset (no terminal, a response file where it needs keys) on a
fixture made from the demo. A clean run of it under strace first gives its exit status,
the files it leaves and, call by call, every file-system call it makes after the dynamic
loader's. Then, for each call and each occurrence of it (every one where there are few,
else the first and last few and every Kth between), the run is made again with strace
failing that one occurrence: EIO for every call, ENOSPC for those that write or make room,
EINTR for reads and writes. The runs are pinned to one CPU each, where drvset starts no
thread of its own, so that strace's counters (per call and per thread) name the same call
in every run.

What each run must do:
  - end within the time allowed and by exit(), not by a signal;
  - leave the source files as they were and nothing in TMP;
  - with a success status (0 or 32): be the clean run (its status, every file of the
    destination byte for byte, the library passing `flib check --destination`), or, where
    the fault came once the new library had its name, leave that library and only what the
    destination held before, and say the error in its last line;
  - with any other status: one of the failures the README's table of exit codes gives,
    the destination exactly as it was, and a last line that names the error
    (its strerror text, and "filled up" only for ENOSPC);
  - with EINTR: be the clean run, standard error included (an interrupted call is made
    again).
The one thing a fault may leave is the (empty) lock file, when the fault was in one of the
lock file's own calls (its creation, its look, its lock, its removal): a run that cannot
tell that the file is still its own must not remove it, and a lock file left stops nobody,
since the lock goes with the process.

Exit status: 0 when every run passed, 1 when one failed (each failure is printed with the
command that reproduces it), 77 when strace cannot trace here.
"""

import argparse
import concurrent.futures
import errno
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The calls a run may make on files, descriptors and directories. Only those a clean run
# makes are failed.
FS_CALLS = [
    "openat", "open", "creat", "read", "pread64", "readv", "preadv", "preadv2", "write",
    "pwrite64", "writev", "pwritev", "pwritev2", "fsync", "fdatasync", "sync_file_range",
    "syncfs", "rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat",
    "newfstatat", "stat", "lstat", "fstat", "statx", "lseek", "ftruncate", "truncate",
    "fallocate", "close", "close_range", "mkdir", "mkdirat", "rmdir", "getdents64",
    "copy_file_range", "sendfile", "splice", "flock", "fcntl", "statfs", "fstatfs", "access",
    "faccessat", "faccessat2", "readlink", "readlinkat", "fchmod", "fchmodat", "chmod",
    "fchown", "utimensat", "dup", "dup2", "dup3", "mmap",
]
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2", "copy_file_range", "sendfile"}
MAKES_ROOM = WRITES | {"fallocate", "ftruncate", "truncate", "fsync", "fdatasync", "link",
                       "linkat", "rename", "renameat", "renameat2", "mkdir", "mkdirat"}
READS = {"read", "pread64", "readv", "preadv", "preadv2"}
# mmap is traced only to count it; a failed mapping is memory, not a file.
NOT_FAILED = {"mmap"}

ERRORS = {"EIO": errno.EIO, "ENOSPC": errno.ENOSPC, "EINTR": errno.EINTR}
SUCCESS = {0, 32}
# The dry run's own codes, never a failure of a run that writes.
DRY_RUN = {40, 41}


def documented_failures(source):
    """The codes the README's table of exit codes gives, but for success and the dry run's."""
    codes = set()
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("### Exit codes"):]
    table = table[:table.index("\n\n", table.index("| code |"))]
    for m in re.finditer(r"^\| *([0-9][0-9, -]*) *\|", table, re.M):
        for part in m.group(1).split(","):
            a, _, b = part.strip().partition("-")
            codes |= set(range(int(a), int(b or a) + 1))
    return codes - SUCCESS - DRY_RUN
LOCK = "ZRLLOCK@.$$$"

# The keys that answer each menu run: mark the demo's first printer and install.
KEYS_FIRST = "1 Enter F7 Esc Esc 3 Enter Esc"
UPD_CTL = (b'.VENDOR "Brightline"\r\n.PRINTERS\r\n"Brightline Laser 300" "BL300.GPD"\r\n'
           b'.ENDLIST\r\n')


def errors_for(call):
    out = ["EIO"]
    if call in MAKES_ROOM:
        out.append("ENOSPC")
    if call in READS or call in WRITES:
        out.append("EINTR")
    return out


class Case:
    def __init__(self, name, args, src, dest, keys=None, env=None, files=None, what=""):
        self.name = name
        self.files = files or {}  # {name: bytes} beside src/ and dest/
        self.args = args
        self.src = src      # the fixture's source directory to copy as src/
        self.dest = dest    # {name: bytes} the destination holds before the run
        self.keys = keys
        self.env = env or {}
        self.what = what


def sha(b):
    return hashlib.sha1(b).hexdigest()[:12]


def tree(path):
    """{relative name: bytes} of every file under path."""
    out = {}
    for root, dirs, files in os.walk(path):
        for d in list(dirs):
            full = os.path.join(root, d)
            if os.path.islink(full):
                out[os.path.relpath(full, path)] = b"<link>"
        for f in files:
            full = os.path.join(root, f)
            rel = os.path.relpath(full, path)
            if os.path.islink(full):
                out[rel] = b"<link> " + os.readlink(full).encode()
            else:
                with open(full, "rb") as fh:
                    out[rel] = fh.read()
        for d in dirs:
            if not os.listdir(os.path.join(root, d)):
                out[os.path.relpath(os.path.join(root, d), path) + "/"] = b"<dir>"
    return out


def describe_tree(t):
    return ", ".join(f"{n} ({len(b)} B, {sha(b)})" for n, b in sorted(t.items())) or "nothing"


def tree_diff(got, want, label_got="now", label_want="expected"):
    parts = []
    for n in sorted(set(got) | set(want)):
        if n not in got:
            parts.append(f"{n} missing")
        elif n not in want:
            parts.append(f"{n} left ({len(got[n])} B)")
        elif got[n] != want[n]:
            parts.append(f"{n} differs ({len(got[n])} B {sha(got[n])} {label_got}, "
                         f"{len(want[n])} B {sha(want[n])} {label_want})")
    return "; ".join(parts)


def last_line(text):
    lines = [l for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


class Fixture:
    """The demo and the libraries the cases start from, made once."""

    def __init__(self, opts, root):
        self.opts = opts
        self.root = root
        demo = os.path.join(root, "demo")
        subprocess.run([os.path.join(opts.source, "demo", "make-demo"), opts.build, demo],
                       check=True, stdout=subprocess.DEVNULL)
        self.demo = demo
        self.src = os.path.join(demo, "src")
        # The update: a library of its own with a changed driver, and the control file as
        # a file, since the update library takes the source library's place.
        self.src_upd = os.path.join(root, "src-upd")
        shutil.copytree(self.src, self.src_upd)
        shutil.copy(os.path.join(demo, "files", "DEMO.CTL"), self.src_upd)
        upd = os.path.join(root, "upd")
        os.mkdir(upd)
        with open(os.path.join(upd, "UPD.CTL"), "wb") as f:
            f.write(UPD_CTL)
        with open(os.path.join(demo, "files", "BL300.GPD"), "rb") as f:
            gpd = f.read()[:3000] + b"updated\n"
        with open(os.path.join(upd, "BL300.GPD"), "wb") as f:
            f.write(gpd)
        subprocess.run([opts.flib, "create", os.path.join(self.src_upd, "UPD.SLB"), "UPD.CTL",
                        "BL300.GPD"], cwd=upd, check=True, stdout=subprocess.DEVNULL)
        # A catalogue of some hundreds of printers more, as a control file beside the
        # library that takes its place: calls that come once a printer (the log's lines
        # among them) come by the hundred, and only some of each are failed.
        self.src_many = os.path.join(root, "src-many")
        shutil.copytree(self.src, self.src_many)
        with open(os.path.join(demo, "files", "DEMO.CTL"), "rb") as f:
            ctl = f.read()
        end = ctl.rindex(b".ENDLIST")
        bulk = b'.VENDOR "Bulkwell"\r\n.PRINTERS\r\n' + b"".join(
            b'"Bulkwell B-%03d" "T100.GPD" .PROFMSG "Bulkwell %03d"\r\n' % (i, i)
            for i in range(300))
        with open(os.path.join(self.src_many, "DEMO.CTL"), "wb") as f:
            f.write(ctl[:end] + bulk + ctl[end:])
        # One printer installed, and everything installed.
        self.one = self.make_library(["DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"],
                                     KEYS_FIRST)
        self.all = self.make_library(["DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"], None)
        # An older backup: a library of its own (the first printer, then the second).
        self.older = self.make_library(["DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"],
                                       "1 Enter Down F7 Esc Esc 3 Enter Esc")

    def make_library(self, args, keys):
        d = tempfile.mkdtemp(dir=self.root)
        shutil.copytree(self.src, os.path.join(d, "src"))
        os.mkdir(os.path.join(d, "dest"))
        env = dict(os.environ)
        if keys:
            with open(os.path.join(d, "keys"), "w") as f:
                f.write(keys + "\n")
            env["DRVSET_KEYS"] = "keys"
        r = subprocess.run([self.opts.drvset] + args, cwd=d, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           start_new_session=True)
        if r.returncode != 32:
            raise SystemExit(f"sweep: the fixture's library was not written ({r.returncode}): "
                             f"{r.stderr.decode(errors='replace')[-500:]}")
        with open(os.path.join(d, "dest", "DEMO.ZRL"), "rb") as f:
            data = f.read()
        shutil.rmtree(d)
        return data

    def cases(self):
        install_all = ["DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"]
        menu = ["DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"]
        both = {"DEMO.ZRL": self.one, "DEMO.BAK": self.older}
        return [
            Case("fresh-install-all", install_all, self.src, {},
                 what="install-all into an empty destination"),
            Case("option1-bak", menu, self.src, both,
                 keys="1 1 Enter Down F7 Esc Esc 3 1 Enter Esc",
                 what="menu run, one printer more, option 1 over a library and an older .BAK"),
            Case("option3-older-bak", menu, self.src, both,
                 keys="1 1 Enter Down F7 Esc Esc 3 3 Enter Esc",
                 what="menu run, one printer more, option 3 over a library and an older .BAK"),
            Case("update-image", menu + ["NULL", "UPD", "UPD"], self.src_upd,
                 {"DEMO.ZRL": self.one}, keys="2 3 2 Enter Esc",
                 what="the update form, its image of the installed library in TMP"),
            Case("install-all-over", install_all, self.src, both,
                 what="install-all over a library and an older .BAK"),
            Case("if-changed-same", install_all, self.src, {"DEMO.ZRL": self.all},
                 env={"DRVSET_IF_CHANGED": "1"},
                 what="DRVSET_IF_CHANGED=1 over the library it would write"),
            Case("if-changed-differs", install_all, self.src, {"DEMO.ZRL": self.one},
                 env={"DRVSET_IF_CHANGED": "1"},
                 what="DRVSET_IF_CHANGED=1 over another library"),
            Case("two-volumes", ["DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src/", "dest/"],
                 os.path.join(self.demo, "src2"), {},
                 what="install-all from a source library on two volumes"),
            Case("many-printers", install_all, self.src_many, {"DEMO.ZRL": self.one},
                 what="install-all of 300 printers more over a library (calls sampled)"),
            Case("select-file", menu, self.src, {"DEMO.ZRL": self.one},
                 env={"DRVSET_SELECT": "select.txt"},
                 files={"select.txt": b"Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n"},
                 what="DRVSET_SELECT's printers, no keys, over a library"),
        ]


class Run:
    """One run of a case in a fresh directory, clean or with one call failed."""

    def __init__(self, sweep, case, cpu, inject=None, trace_calls=None, keep=None):
        self.sweep = sweep
        self.case = case
        self.cpu = cpu
        self.inject = inject  # (call, error, n) with n counted as strace counts
        self.trace_calls = trace_calls
        self.keep = keep

    def command(self, trace_file):
        opts = self.sweep.opts
        cmd = ["taskset", "-c", str(self.cpu), "strace", "-f", "-qq", "-o", trace_file]
        if self.inject:
            call, err, n = self.inject
            cmd += ["-e", f"trace={call}", "-e", f"inject={call}:error={err}:when={n}"]
        else:
            cmd += ["-e", "trace=" + ",".join(self.trace_calls), "-s", "2"]
        return cmd + [opts.drvset] + self.case.args

    def go(self):
        d = self.keep or tempfile.mkdtemp(dir=self.sweep.root)
        os.makedirs(d, exist_ok=True)
        shutil.copytree(self.case.src, os.path.join(d, "src"))
        os.mkdir(os.path.join(d, "dest"))
        os.mkdir(os.path.join(d, "tmp"))
        for n, b in self.case.dest.items():
            with open(os.path.join(d, "dest", n), "wb") as f:
                f.write(b)
        for n, b in self.case.files.items():
            with open(os.path.join(d, n), "wb") as f:
                f.write(b)
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRVSET_")}
        env.update(self.case.env)
        env["TMP"] = "tmp"
        env["LC_ALL"] = "C.UTF-8"
        env["TERM"] = "xterm"
        # LeakSanitizer cannot stop the threads of a process that strace traces.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        if self.case.keys:
            with open(os.path.join(d, "keys"), "w") as f:
                f.write(self.case.keys + "\n")
            env["DRVSET_KEYS"] = "keys"
        trace_file = os.path.join(d, "strace.out")
        cmd = self.command(trace_file)
        self.cwd = d
        self.cmd = cmd
        self.env_shown = {k: env[k] for k in sorted(self.case.env) + ["TMP"] +
                          (["DRVSET_KEYS"] if self.case.keys else [])}
        start = time.monotonic()
        with open(os.path.join(d, "stdout"), "wb") as out, \
                open(os.path.join(d, "stderr"), "wb") as err:
            p = subprocess.Popen(cmd, cwd=d, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=err, start_new_session=True)
            try:
                self.status = p.wait(timeout=self.sweep.opts.timeout)
                self.hung = False
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                self.status = None
                self.hung = True
        self.seconds = time.monotonic() - start
        with open(os.path.join(d, "stderr"), "rb") as f:
            self.stderr_raw = f.read().decode("utf-8", errors="replace")
        # The free space shown moves with whatever else the disk holds.
        self.stderr = re.sub(r"Freespace: *[0-9,]+", "Freespace: N", self.stderr_raw)
        with open(trace_file, "rb") as f:
            self.trace = f.read().decode("utf-8", errors="replace")
        self.dest = tree(os.path.join(d, "dest"))
        self.tmp = tree(os.path.join(d, "tmp"))
        self.src = tree(os.path.join(d, "src"))
        # The response and selection files are read too, and must stay as they were.
        for n in list(self.case.files) + (["keys"] if self.case.keys else []):
            p = os.path.join(d, n)
            with open(p, "rb") if os.path.exists(p) else open(os.devnull, "rb") as f:
                self.src["../" + n] = f.read()
        self.flib_ok = None
        lib = os.path.join(d, "dest", "DEMO.ZRL")
        if os.path.isfile(lib):
            r = subprocess.run([self.sweep.opts.flib, "check", "--destination", lib],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.flib_ok = r.returncode == 0
            self.flib_said = r.stdout.decode(errors="replace").strip()[-300:]
        if not self.keep:
            shutil.rmtree(d)
        return self

    def repro(self):
        opts = self.sweep.opts
        call, err, n = self.inject
        return (f"python3 {os.path.abspath(__file__)} --drvset {opts.drvset} --flib {opts.flib} "
                f"--source {opts.source} --build {opts.build} "
                f"--only {self.case.name}:{call}:{err}:{n} --keep /tmp/sweep-{self.case.name}")


class Clean:
    """A case's clean run: what it ends with and the calls it makes."""

    def __init__(self, run):
        self.run = run
        self.calls = {}  # call -> [line of each occurrence after the loader's]
        self.loader = {}  # call -> occurrences before main
        pids = set()
        in_main = False
        for line in run.trace.splitlines():
            m = re.match(r"(\d+)\s+([a-z0-9_]+)\(", line)
            if not m:
                continue
            pids.add(m.group(1))
            call = m.group(2)
            # The program's first call of its own: the signal pipe.
            if call == "pipe2" and not in_main:
                in_main = True
                continue
            if call in ("pipe", "pipe2"):
                continue
            if in_main:
                self.calls.setdefault(call, []).append(line[len(m.group(1)):].strip())
            else:
                self.loader[call] = self.loader.get(call, 0) + 1
        self.pids = pids
        # Where the log's last write is: a fault there loses the outcome line itself.
        self.last_log_write = None
        for i, line in enumerate(self.calls.get("write", [])):
            if line.startswith("write(2,"):
                self.last_log_write = i + 1
        # The lock file's own calls (its creation, its look and lock, its removal), by call
        # and occurrence: where one of them fails, the file may stay, as a run cannot tell
        # that it is still its own to remove.
        self.lock_calls = set()
        seen = {}
        lock_fd = None
        order = []
        for line in run.trace.splitlines():
            m = re.match(r"\d+\s+([a-z0-9_]+)\((.*)", line)
            if m:
                order.append((m.group(1), m.group(2)))
        # The sanitizers' own pipes (made without O_CLOEXEC, unlike every pipe of drvset's),
        # through which they probe memory: their calls are theirs, not the program's.
        self.foreign = set()
        foreign_fds = set()
        in_main = False
        for call, rest in order:
            if call == "pipe2" and not in_main:
                in_main = True
                continue
            if not in_main:
                continue
            if call in ("pipe", "pipe2"):
                m = re.match(r"\[(\d+), (\d+)\], 0\)|\[(\d+), (\d+)\]\)", rest)
                if m:
                    foreign_fds |= {g for g in m.groups() if g}
                continue
            seen[call] = seen.get(call, 0) + 1
            fd = re.match(r"(\d+)[,)]", rest)
            if fd and fd.group(1) in foreign_fds:
                self.foreign.add((call, seen[call]))
                if call == "close":
                    foreign_fds.discard(fd.group(1))
                continue
            mine = LOCK in rest
            if lock_fd is not None and re.match(rf"{lock_fd}[,)]", rest):
                mine = True
                if call == "close":
                    lock_fd = None
            if call == "openat" and LOCK in rest:
                m = re.search(r"= (\d+)$", rest)
                lock_fd = m.group(1) if m else None
            if mine:
                self.lock_calls.add((call, seen[call]))


def check(run, clean, before_dest, src_before):
    """What broke, as a list of sentences; empty when the run kept every promise.
    src_before is the clean run's: its source, response and selection files."""
    call, err, n = run.inject
    k = n - clean.loader.get(call, 0)
    broke = []
    if run.hung:
        return [f"no end within {run.sweep.opts.timeout} s (a hang)"]
    if run.status < 0 or run.status > 128 + 64:
        return [f"ended by signal {-run.status if run.status < 0 else run.status - 128}"]
    if "(INJECTED)" not in run.trace:
        broke.append("the fault was never made (the run took another way than the clean one)")
    if run.src != src_before:
        broke.append("the source changed: " + tree_diff(run.src, src_before, "now", "before"))
    if run.tmp:
        broke.append("TMP holds " + describe_tree(run.tmp))
    said = last_line(run.stderr)
    strerror = os.strerror(ERRORS[err])
    dest = dict(run.dest)
    if (call, k) in clean.lock_calls and dest.get(LOCK) == b"" and LOCK not in before_dest:
        del dest[LOCK]
    clean_dest = clean.run.dest
    outcome_lost = (call == "write" and k == clean.last_log_write and err != "EINTR")
    if err == "EINTR":
        if run.status != clean.run.status:
            broke.append(f"status {run.status}, the clean run's {clean.run.status} "
                         "(an interrupted call is to be made again)")
        if dest != clean_dest:
            broke.append("destination not the clean run's: " + tree_diff(dest, clean_dest))
        if run.stderr != clean.run.stderr:
            broke.append("standard error not the clean run's (an interrupted call is to be "
                         "made again): " + stderr_diff(run.stderr, clean.run.stderr))
        return broke
    if run.status in SUCCESS:
        if run.status != clean.run.status:
            broke.append(f"success status {run.status} where the clean run ends with "
                         f"{clean.run.status}; last line: {said!r}")
        elif dest == clean_dest:
            if run.flib_ok is False:
                broke.append("flib check fails on the library: " + run.flib_said)
        elif dest.get("DEMO.ZRL") == clean_dest.get("DEMO.ZRL") and \
                all(dest[f] in (clean_dest.get(f), before_dest.get(f)) for f in dest):
            # Once the new library has its name, a fault can no longer undo the run: what it
            # leaves of the old state is said.
            if strerror not in said:
                broke.append(f"the library is in place but {tree_diff(dest, clean_dest)}, and "
                             f"the last line does not say {strerror!r}: {said!r}")
        else:
            broke.append("success status with a destination other than the clean run's: " +
                         tree_diff(dest, clean_dest, "now", "clean run"))
        if not outcome_lost and not said.startswith("drvset: "):
            broke.append(f"the last line is no outcome: {said!r}")
        return broke
    if run.status not in run.sweep.failure_codes:
        broke.append(f"status {run.status} is none the README gives for a failure")
    if dest != before_dest:
        broke.append("destination changed on a failure: " +
                     tree_diff(dest, before_dest, "now", "before"))
    if not outcome_lost:
        if strerror not in said:
            broke.append(f"the last line does not name the error ({strerror}): {said!r}")
        if err != "ENOSPC" and re.search(r"fill(ed)? up|disk full|is full", said, re.I):
            broke.append(f"a {err} told as a full disk: {said!r}")
        if re.search(r"NOT FOUND|not there", said):
            broke.append(f"a {err} told as a missing file: {said!r}")
    return broke


def stderr_diff(got, want):
    g, w = got.splitlines(), want.splitlines()
    for i in range(max(len(g), len(w))):
        a = g[i] if i < len(g) else "<none>"
        b = w[i] if i < len(w) else "<none>"
        if a != b:
            return f"line {i + 1} is {a!r}, the clean run's {b!r}"
    return "(same lines, other line ends)"


def occurrences_to_try(count, every, few=12):
    """All of 1..count when there are few; else the first and last few and every Kth."""
    if count <= 3 * few or every <= 1:
        return list(range(1, count + 1))
    picked = set(range(1, few + 1)) | set(range(count - few + 1, count + 1))
    picked |= set(range(few + 1, count - few + 1, every))
    return sorted(picked)


class Sweep:
    def __init__(self, opts):
        self.opts = opts
        self.root = tempfile.mkdtemp(prefix="drvset-sweep-")
        self.lock = threading.Lock()
        self.cpus = sorted(os.sched_getaffinity(0))
        self.failure_codes = documented_failures(opts.source)
        self.next_cpu = 0

    def cpu(self):
        with self.lock:
            c = self.cpus[self.next_cpu % len(self.cpus)]
            self.next_cpu += 1
            return c

    def main(self):
        try:
            return self.sweep()
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def sweep(self):
        opts = self.opts
        started = time.monotonic()
        fixture = Fixture(opts, self.root)
        cases = fixture.cases()
        only = opts.only.split(":") if opts.only else []
        if only:
            cases = [c for c in cases if c.name == only[0]]
            if not cases:
                print(f"sweep: no case {only[0]}", file=sys.stderr)
                return 2
        if opts.list:
            for c in cases:
                print(f"{c.name}: {c.what}")
            return 0
        trace_calls = FS_CALLS + ["pipe", "pipe2"]
        cleans = {}
        for c in cases:
            first = Run(self, c, self.cpu(), trace_calls=trace_calls).go()
            second = Run(self, c, self.cpu(), trace_calls=trace_calls).go()
            cl = Clean(first)
            if first.hung or first.status != second.status or first.dest != second.dest or \
                    first.stderr != second.stderr:
                print(f"sweep: {c.name}: two clean runs differ (status {first.status} and "
                      f"{second.status}; {tree_diff(first.dest, second.dest)}; "
                      f"{stderr_diff(first.stderr, second.stderr)})", file=sys.stderr)
                return 1
            if first.status not in SUCCESS or first.flib_ok is False:
                print(f"sweep: {c.name}: the clean run failed ({first.status}): "
                      f"{last_line(first.stderr)}", file=sys.stderr)
                return 1
            if len(cl.pids) != 1:
                print(f"sweep: {c.name}: the clean run made {len(cl.pids)} threads on one CPU; "
                      "strace's counters would not name one call", file=sys.stderr)
                return 1
            cleans[c.name] = cl
        jobs = []
        for c in cases:
            cl = cleans[c.name]
            for call in sorted(cl.calls):
                if call in NOT_FAILED or call not in FS_CALLS:
                    continue
                if len(only) > 1 and call != only[1]:
                    continue
                count = len(cl.calls[call])
                for err in errors_for(call):
                    if len(only) > 2 and err != only[2]:
                        continue
                    if len(only) > 3:
                        ns = [int(only[3])]
                    else:
                        ns = [cl.loader.get(call, 0) + k
                              for k in occurrences_to_try(count, opts.every)
                              if (call, k) not in cl.foreign]
                    for n in ns:
                        jobs.append((c, call, err, n))
        if not opts.quiet:
            made = {c.name: sum(len(v) for k, v in cleans[c.name].calls.items()
                                if k not in NOT_FAILED) for c in cases}
            print(f"sweep: {len(cases)} cases, {sum(made.values())} file-system calls in their "
                  f"clean runs, {len(jobs)} runs with a fault, {opts.jobs} at a time")
        failures = []
        passed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
            futures = [pool.submit(self.one, c, cleans[c.name], call, err, n)
                       for c, call, err, n in jobs]
            for f in concurrent.futures.as_completed(futures):
                run, broke = f.result()
                if broke:
                    failures.append((run, broke))
                else:
                    passed += 1
        failures.sort(key=lambda rb: (rb[0].case.name, rb[0].inject[0], rb[0].inject[1],
                                      rb[0].inject[2]))
        for run, broke in failures:
            self.report(run, cleans[run.case.name], broke)
        if opts.summary and failures:
            self.summarise(failures, cleans)
        took = time.monotonic() - started
        print(f"sweep: {passed} runs passed, {len(failures)} failed ({took:.0f} s)")
        return 1 if failures else 0

    def one(self, case, clean, call, err, n):
        keep = None
        if self.opts.keep:
            keep = os.path.join(self.opts.keep, f"{case.name}-{call}-{err}-{n}")
            shutil.rmtree(keep, ignore_errors=True)
        run = Run(self, case, self.cpu(), inject=(call, err, n), keep=keep).go()
        return run, check(run, clean, case.dest, clean.run.src)

    def site(self, run, clean):
        call, err, n = run.inject
        k = n - clean.loader.get(call, 0)
        occ = clean.calls.get(call, [])
        line = occ[k - 1] if 0 < k <= len(occ) else "?"
        return re.sub(r"\s+", " ", line)[:160]

    def report(self, run, clean, broke):
        call, err, n = run.inject
        print(f"FAIL {run.case.name}: {call} {err} at N={n} [{self.site(run, clean)}]")
        print(f"  status {run.status}; last line: {last_line(run.stderr)!r}")
        for b in broke:
            print(f"  - {b}")
        print(f"  reproduce: {run.repro()}")

    def summarise(self, failures, cleans):
        """The failures grouped by what broke, for whoever fixes them."""
        groups = {}
        for run, broke in failures:
            for b in broke:
                kind = re.sub(r"\d+", "#", re.split(r"[:(]", b)[0])[:90]
                groups.setdefault((run.case.name, kind), []).append(run)
        print("\nsweep summary: what broke, by case (call error N)")
        for (case, kind), runs in sorted(groups.items()):
            sites = ", ".join(f"{r.inject[0]} {r.inject[1]} {r.inject[2]}" for r in runs[:12])
            more = f" and {len(runs) - 12} more" if len(runs) > 12 else ""
            print(f"  {case}: {kind} [{len(runs)}]: {sites}{more}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--drvset", required=True)
    ap.add_argument("--flib", required=True)
    ap.add_argument("--source", required=True, help="the top of the source tree")
    ap.add_argument("--build", required=True, help="the build tree (its flib makes the demo)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--every", type=int, default=10,
                    help="past the first and last few occurrences of a call, every Kth")
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--only", help="CASE[:CALL[:ERROR[:N]]] (N as strace counts, loader's "
                                   "calls included)")
    ap.add_argument("--keep", help="leave each run with a fault in a directory of its own "
                                   "under this one (CASE-CALL-ERROR-N), with --only")
    ap.add_argument("--summary", action="store_true", help="also print the failures grouped")
    ap.add_argument("--list", action="store_true", help="list the cases")
    ap.add_argument("--quiet", action="store_true")
    opts = ap.parse_args()
    for tool in ("strace", "taskset"):
        if shutil.which(tool) is None:
            print(f"sweep: skipped: no {tool}", file=sys.stderr)
            return 77
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "inject=getpid:retval=1",
                            "true"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if probe.returncode != 0:
        print("sweep: skipped: strace cannot trace here: " +
              probe.stderr.decode(errors="replace").strip(), file=sys.stderr)
        return 77
    for name in ("drvset", "flib", "source", "build"):
        setattr(opts, name, os.path.abspath(getattr(opts, name)))
    return Sweep(opts).main()


if __name__ == "__main__":
    sys.exit(main())
