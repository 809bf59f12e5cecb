#!/usr/bin/env python3
"""No fault loses a file: sorvane5-cli killed at every system call, and failed at every step
of the durable replace, on one file and on a small tree, encrypting and decrypting.

usage: file_faults.py CLI TEXTS_H {kill,errors} {file,tree} {encrypt,decrypt}
"""

import os
import random
import resource
import shutil
import signal
import tempfile

import harness
from harness import AFTER, BEFORE, Expected, Fault, expect

PASSWORD = b"abcdefgh\n"
# Sizes around the 10000-byte chunk; an empty file becomes the bare check block.
TARGETS = {
    "file": {"file.bin": random.Random(1).randbytes(25000)},
    "tree": {
        "a.txt": random.Random(2).randbytes(25000),
        "empty": b"",
        "sub/b.bin": random.Random(3).randbytes(10001),
        "sub/deep/c": b"abc",
    },
}

FAIL, DONE = "fail", "done"

# The owner and group of the targets' files (nobody, nogroup): not the user who runs the sweep.
OTHER_OWNER = 65534

# A folder command makes a group of work files durable with one syncfs(2); only when that
# fails does it flush each work file itself. This fault in place leads it there.
SYNCFS_FAILS = "syncfs:error=EIO"

# One row per fault point: the call (the first of the names that the program makes), which
# of its calls, what the kernel answers instead, and how the command must end; optionally a
# fault in place for the whole run (listing included) that leads the program to that call.
# Every matching call of the listing is tried in turn, so on a tree each file meets the fault.
ERRORS = [
    (("openat",), harness.names_work_file, "error=EACCES", FAIL),
    (("openat",), harness.names_work_file, "error=ENOSPC", FAIL),
    (("openat",), harness.names_work_file, "error=EDQUOT", FAIL),
    (("openat",), harness.names_work_file, "error=EINTR", DONE),
    (("write", "pwrite64", "writev"), harness.names_work_file, "error=ENOSPC", FAIL),
    (("write", "pwrite64", "writev"), harness.names_work_file, "error=EIO", FAIL),
    (("write", "pwrite64", "writev"), harness.names_work_file, "error=EDQUOT", FAIL),
    # A write that makes no progress must not loop or pass for a written block.
    (("write", "pwrite64", "writev"), harness.names_work_file, "retval=0", FAIL),
    (("write", "pwrite64", "writev"), harness.names_work_file, "error=EINTR", DONE),
    (("read", "pread64"), harness.names_source, "error=EIO", FAIL),
    (("read", "pread64"), harness.names_source, "error=EINTR", DONE),
    (("fdatasync", "fsync"), harness.names_work_file, "error=EIO", FAIL, SYNCFS_FAILS),
    (("fdatasync", "fsync"), harness.names_work_file, "error=EINTR", DONE, SYNCFS_FAILS),
    (("close",), harness.names_work_file, "error=EIO", FAIL),
    (("rename", "renameat", "renameat2"), harness.names_work_file, "error=EXDEV", FAIL),
    (("rename", "renameat", "renameat2"), harness.names_work_file, "error=EACCES", FAIL),
    (("rename", "renameat", "renameat2"), harness.names_work_file, "error=EINTR", DONE),
    # After the rename the new content is in place: the folder flush failing cannot undo it.
    (("fsync",), harness.names_folder, "error=EIO", DONE),
    # The work file takes over the source's owner, attributes and mode before it replaces it.
    (("fchown",), harness.names_work_file, "error=EPERM", FAIL),
    (("fchown",), harness.names_work_file, "error=EINTR", DONE),
    (("flistxattr",), harness.names_source, "error=EIO", FAIL),
    (("fgetxattr",), harness.names_source, "error=EIO", FAIL),
    (("fsetxattr",), harness.names_work_file, "error=ENOSPC", FAIL),
    (("fsetxattr",), harness.names_work_file, "error=EDQUOT", FAIL),
    (("fchmod",), harness.names_work_file, "error=EIO", FAIL),
    (("fchmod",), harness.names_work_file, "error=EINTR", DONE),
]
# Only where the program makes the call: the file-system flush of a group of a tree, whose
# failure tells nothing of any one file (each file's own flush decides then).
ERRORS_IF_MADE = [
    (("syncfs",), harness.names_work_file, "error=EIO", DONE),
    (("syncfs",), harness.names_work_file, "error=EINTR", DONE),
]


class Scenario:
    """One command on one target, always in the same scratch folder so that every run makes
    the same calls as the listed one."""

    def __init__(self, cli, texts, shape, command, scratch):
        self.cli, self.texts, self.shape, self.command = cli, texts, shape, command
        self.root = os.path.join(scratch, "run")
        self.target_folder = os.path.join(self.root, "target")
        plain = TARGETS[shape]
        protected = self._reference_encryption(plain)
        pairs = {name: (plain[name], protected[name]) for name in plain}
        if command == "decrypt":
            pairs = {name: (new, old) for name, (old, new) in pairs.items()}
        self.expected = Expected(pairs)
        self.prefix = "暗号化" if command == "encrypt" else "復号化"

    def _reference_encryption(self, plain):
        self.fresh(plain)
        done = harness.run(self.argv(self.target_folder, "encrypt"))
        expect(done.status == 0, f"reference encryption failed: {done.output}")
        return harness.read_tree(self.target_folder)

    def fresh(self, contents=None):
        """A new copy of the target, the password file beside it; gives the files' identities
        (inode and modification time), by which an untouched source is told."""
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.target_folder)
        with open(os.path.join(self.root, "password"), "wb") as stream:
            stream.write(PASSWORD)
        if contents is None:
            contents = {name: old for name, (old, _) in self.expected.files.items()}
        harness.write_files(self.target_folder, contents)
        # An extended attribute on every file, which each rewrite copies (and can fail to), and
        # an owner other than the user who runs the sweep, which each rewrite gives its work
        # file (and can fail to): a work file that has its source's owner already is not given
        # it again.
        for name in contents:
            path = os.path.join(self.target_folder, name)
            os.setxattr(path, "user.sweep", name.encode())
            os.chown(path, OTHER_OWNER, OTHER_OWNER)
        return {name: self._identity(name) for name in contents}

    def _identity(self, name):
        st = os.stat(os.path.join(self.target_folder, name))
        return st.st_ino, st.st_mtime_ns

    def argv(self, path, command=None):
        return [self.cli, "--password-file", os.path.join(self.root, "password"),
                command or self.command, path]

    def target(self):
        if self.shape == "file":
            return os.path.join(self.target_folder, next(iter(self.expected.files)))
        return self.target_folder

    def subjects(self):
        return [os.path.join(self.target_folder, name) for name in self.expected.files]

    def listing(self, prior=None):
        self.fresh()
        result, calls = harness.list_calls(self.argv(self.target()), self.subjects(),
                                           prior=prior)
        expect(result.status == 0, f"the traced run failed: {result.output}")
        return calls

    def walk_order(self, calls):
        """The files in the order the command processed them: by their work files."""
        order = []
        for call in calls:
            if call.subject and harness.names_work_file(call) and "O_CREAT" in call.args:
                order.append(os.path.relpath(call.subject, self.target_folder))
        expect(sorted(order) == sorted(self.expected.files), f"walk order {order}")
        return order

    def judge(self, identities):
        """The invariant, plus: a file left with its old content was never written to."""
        states, leftovers = harness.check_invariant(self.target_folder, self.expected)
        for name, state in states.items():
            if state == BEFORE:
                expect(self._identity(name) == identities[name], f"{name} was rewritten")
            path = os.path.join(self.target_folder, name)
            expect(os.getxattr(path, "user.sweep") == name.encode(),
                   f"{name} lost its extended attribute")
        return states, leftovers

    def finish_after_kill(self, states, leftovers):
        """A leftover work file blocks its file's next run until it is removed; after that,
        running the command on each file not yet done completes the job."""
        for leftover in leftovers:
            source = leftover[: -len(harness.WORK_SUFFIX)]
            blocked = harness.run(self.argv(os.path.join(self.target_folder, source)))
            expect(blocked.status == 1 and blocked.says(self.prefix + "に失敗しました。"),
                   f"a leftover work file did not block {source}: {blocked.output}")
            os.remove(os.path.join(self.target_folder, leftover))
        for name, state in states.items():
            if state == BEFORE:
                again = harness.run(self.argv(os.path.join(self.target_folder, name)))
                expect(again.status == 0, f"the next run on {name} failed: {again.output}")
        states, leftovers = harness.check_invariant(self.target_folder, self.expected)
        expect(not leftovers and all(s == AFTER for s in states.values()),
               f"the job is not complete: {states} {leftovers}")

    def judge_outcome(self, result, states, outcome, failed_file, order):
        """The exit status and text of the command, and which files it must have done, when
        `failed_file` met a fault that ends its rewrite with `outcome`."""
        if outcome == DONE:
            expect(result.status == 0 and result.says(self.texts[self._name("Done")]),
                   f"expected success: {result.status} {result.output}")
            expect(all(s == AFTER for s in states.values()), f"not all done: {states}")
            return
        expect(result.status == 1, f"expected exit 1: {result.status} {result.output}")
        if self.shape == "tree" and self.command == "decrypt":
            # Every other file is still decrypted, and the summary counts both.
            summary = self.texts["kDecryptSummaryFormat"].replace("%d", "{}")
            text = summary.format(len(order) - 1, 1)
            want = {name: (BEFORE if name == failed_file else AFTER) for name in order}
        else:
            text = self.texts[self._name("Failed")]
            # Encrypting a tree stops at the first failure; what was done before stays done.
            stop = order.index(failed_file)
            want = {name: (AFTER if i < stop else BEFORE) for i, name in enumerate(order)}
        expect(result.says(text), f"expected {text!r}, got {result.output!r}")
        expect(states == want, f"expected {want}, got {states}")

    def _name(self, outcome):
        return ("kEncrypt" if self.command == "encrypt" else "kDecrypt") + outcome


def kill_at_every_call(scenario):
    calls = harness.sure_points(scenario.listing())
    with_leftover = 0
    for call in calls:
        identities = scenario.fresh()
        result = harness.injected(scenario.argv(scenario.target()), call.name, call.nth,
                                  "signal=SIGKILL")
        where = f"killed at {call.name} #{call.nth} ({call.args[:80]})"
        try:
            expect(harness.killed_by_sigkill(result), f"not killed: {result.status}")
            states, leftovers = scenario.judge(identities)
            with_leftover += bool(leftovers)
            scenario.finish_after_kill(states, leftovers)
        except Fault as fault:
            raise Fault(f"{where}: {fault}") from None
    # The sweep must have met the moments that matter: a work file half made.
    expect(with_leftover > 0, "no kill point left a work file: the sweep missed the rewrite")
    print(f"{len(calls)} kill points kept every file ({with_leftover} left a work file)")


def error_at_every_step(scenario):
    plain_calls = scenario.listing()
    order = scenario.walk_order(plain_calls)
    listings = {None: plain_calls}
    rows = [row for row in ERRORS_IF_MADE if any(c.name in row[0] for c in plain_calls)]
    expect(scenario.shape == "file" or rows, "a tree made no syncfs call")
    tried = 0
    for names, which, action, outcome, *lead in ERRORS + rows:
        prior = lead[0] if lead else None
        if prior not in listings:
            listings[prior] = scenario.listing(prior)
        calls = listings[prior]
        name = next((n for n in names if any(c.name == n for c in calls)), None)
        points = [c for c in calls if c.name == name and which(c)]
        expect(points, f"no call of {names} matches {which.__name__} for {action}")
        for call in points:
            identities = scenario.fresh()
            result = harness.injected(scenario.argv(scenario.target()), call.name, call.nth,
                                      action, prior=prior)
            failed = os.path.relpath(call.subject, scenario.target_folder)
            try:
                states, leftovers = scenario.judge(identities)
                expect(not leftovers, f"work files left: {leftovers}")
                scenario.judge_outcome(result, states, outcome, failed, order)
            except Fault as fault:
                lead_text = f" (with {prior})" if prior else ""
                raise Fault(f"{action} at {call.name} #{call.nth} ({call.args[:80]}){lead_text}: "
                            f"{fault}") from None
            tried += 1
    short_write(scenario, order)
    print(f"{tried} injected errors and a short write ended cleanly")


def short_write(scenario, order):
    """A real short write: a file size limit below the largest output makes the kernel write
    only part of a request and refuse the next one (EFBIG, SIGXFSZ ignored)."""
    largest = max(order, key=lambda name: len(scenario.expected.files[name][1]))
    limit = len(scenario.expected.files[largest][1]) // 2
    others = [len(new) for name, (_, new) in scenario.expected.files.items() if name != largest]
    expect(all(size < limit for size in others), "the limit must stop one file only")

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    identities = scenario.fresh()
    result = harness.run(scenario.argv(scenario.target()), preexec=limited)
    try:
        states, leftovers = scenario.judge(identities)
        expect(not leftovers, f"work files left: {leftovers}")
        scenario.judge_outcome(result, states, FAIL, largest, order)
    except Fault as fault:
        raise Fault(f"short write under a {limit}-byte file size limit: {fault}") from None


def main(argv):
    cli, texts_header, sweep, shape, command = argv[1:6]
    if not harness.strace_available():
        print("SKIP: strace is not installed")
        return 77
    texts = harness.load_texts(texts_header)
    with tempfile.TemporaryDirectory(prefix="sorvane-faults-") as scratch:
        scenario = Scenario(cli, texts, shape, command, scratch)
        {"kill": kill_at_every_call, "errors": error_at_every_step}[sweep](scenario)
    return 0


if __name__ == "__main__":
    harness.run_main(main)
