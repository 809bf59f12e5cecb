#!/usr/bin/env python3
"""The settings file under the same faults: the write of the last path killed at every system
call and failed at every step leaves the old file or the new one, never an empty or torn one.

usage: settings_faults.py PROFILE_DRIVER
"""

import os
import re
import shutil
import tempfile

import harness
from harness import AFTER, BEFORE, Expected, Fault, expect

NAME = "zqa.dat"
# The temporary file: the settings file's name, a dot and eight random letters.
TEMPORARY = re.compile(r"zqa\.dat\.[A-Za-z]{8}")
OLD_VALUE = "C:\\old\\path"
NEW_VALUE = "/home/ユーザー/新しい フォルダ"
# A file with more than the one key: every other line must come through the write unchanged.
OLD_TEXT = (f"; last target\r\n[Other]\r\nDefaultFilePath=keep\r\n[Section]\r\n"
            f"DefaultFilePath={OLD_VALUE}\r\nNext=1\r\n").encode()
NEW_TEXT = OLD_TEXT.replace(OLD_VALUE.encode(), NEW_VALUE.encode())
# Written where there was no file yet.
FIRST_TEXT = f"[Section]\r\nDefaultFilePath={NEW_VALUE}\r\n".encode()

FAIL, DONE, DONE_NOT_DURABLE = "fail", "done", "done, reported as not durable"


def temporary(call):
    return re.search(TEMPORARY.pattern + "[\">]", call.args) is not None


def folder(call):
    return call.name == "fsync" and not temporary(call)


# The fault points of the write: the call, which of its calls, the kernel's answer instead,
# and how the write must end.
ERRORS = [
    ("openat", temporary, "error=EACCES", FAIL),
    ("openat", temporary, "error=ENOSPC", FAIL),
    ("openat", temporary, "error=EINTR", DONE),
    ("write", temporary, "error=ENOSPC", FAIL),
    ("write", temporary, "error=EIO", FAIL),
    ("write", temporary, "error=EDQUOT", FAIL),
    ("write", temporary, "retval=0", FAIL),
    ("write", temporary, "error=EINTR", DONE),
    ("fdatasync", temporary, "error=EIO", FAIL),
    ("close", temporary, "error=EIO", FAIL),
    ("rename", temporary, "error=EXDEV", FAIL),
    ("rename", temporary, "error=EACCES", FAIL),
    ("rename", temporary, "error=EINTR", DONE),
    # The new file is in place; the write says that it may not survive a power cut.
    ("fsync", folder, "error=EIO", DONE_NOT_DURABLE),
]


class Settings:
    def __init__(self, driver, scratch, old_text):
        self.driver = driver
        self.folder = os.path.join(scratch, "program")
        self.path = os.path.join(self.folder, NAME)
        self.old_text = old_text
        new_text = NEW_TEXT if old_text is not None else FIRST_TEXT
        self.expected = Expected({NAME: (old_text, new_text)})

    def fresh(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        if self.old_text is not None:
            harness.write_files(self.folder, {NAME: self.old_text})

    def argv(self):
        return [self.driver, self.path, NEW_VALUE]

    def judge(self):
        """The settings file's state and the temporary files beside it, which are set aside
        while the rest of the folder is checked."""
        leftovers = sorted(n for n in os.listdir(self.folder) if TEMPORARY.fullmatch(n))
        aside = self.folder + ".aside"
        os.makedirs(aside, exist_ok=True)
        for name in leftovers:
            os.rename(os.path.join(self.folder, name), os.path.join(aside, name))
        try:
            states, _ = harness.check_invariant(self.folder, self.expected)
        finally:
            for name in leftovers:
                os.rename(os.path.join(aside, name), os.path.join(self.folder, name))
        return states, leftovers


def kill_at_every_call(settings):
    settings.fresh()
    listed, calls = harness.list_calls(settings.argv(), [settings.path])
    expect(listed.status == 0, f"the traced write failed: {listed.output}")
    expect(harness.read_tree(settings.folder)[NAME] == settings.expected.files[NAME][1],
           "the write gave other text than expected")
    for call in calls[1:]:  # the first call is the program's own start
        settings.fresh()
        result = harness.injected(settings.argv(), call.name, call.nth, "signal=SIGKILL")
        try:
            expect(harness.killed_by_sigkill(result), f"not killed: {result.status}")
            _, killed = settings.judge()
            # A leftover temporary file is no obstacle: the next write completes. It cannot
            # tell that file from one of the user's, so it leaves it and adds none.
            again = harness.run(settings.argv())
            expect(again.status == 0, f"the next write failed: {again.output}")
            states, leftovers = settings.judge()
            expect(states[NAME] == AFTER and leftovers == killed, f"after the next write: "
                   f"{states} {leftovers}")
        except Fault as fault:
            raise Fault(f"killed at {call.name} #{call.nth}: {fault}") from None
    return calls


def error_at_every_step(settings, calls):
    for name, which, action, outcome in ERRORS:
        points = [call for call in calls if call.name == name and which(call)]
        expect(points, f"no {name} call for {action}")
        for call in points:
            settings.fresh()
            result = harness.injected(settings.argv(), call.name, call.nth, action)
            try:
                states, leftovers = settings.judge()
                expect(not leftovers, f"temporary file left: {leftovers}")
                status, state = {FAIL: (1, BEFORE), DONE: (0, AFTER),
                                 DONE_NOT_DURABLE: (1, AFTER)}[outcome]
                expect(result.status == status and states[NAME] == state,
                       f"expected {outcome}: exit {result.status}, file {states[NAME]}")
            except Fault as fault:
                raise Fault(f"{action} at {name} #{call.nth}: {fault}") from None


def main(argv):
    if not harness.strace_available():
        print("SKIP: strace is not installed")
        return 77
    with tempfile.TemporaryDirectory(prefix="sorvane-settings-") as scratch:
        for old_text in (OLD_TEXT, None):
            settings = Settings(argv[1], scratch, old_text)
            calls = kill_at_every_call(settings)
            error_at_every_step(settings, calls)
            print(f"{'existing' if old_text else 'new'} settings file: {len(calls) - 1} kill "
                  f"points and {len(ERRORS)} kinds of error kept it whole")
    return 0


if __name__ == "__main__":
    harness.run_main(main)
