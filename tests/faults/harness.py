"""Fault harness: runs a real program under strace, lists its system calls once, replays it
with a fault injected at a chosen call, and judges the files it leaves on disk.

Everything here is black-box: the program is the installed binary, the faults are the
kernel's answers as strace rewrites them, and the verdict comes from the bytes on disk.
"""

import os
import tempfile
import re
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass, field

WORK_SUFFIX = ".zqt"

# "1234 name(arguments) = result ..." as strace -f writes it, and the first half of a call
# that another thread's call interrupted: "1234 name(arguments <unfinished ...>".
_CALL_LINE = re.compile(r"^(?:(\d+)\s+)?(\w+)\((.*)\)\s+=\s+(\S+)")
_UNFINISHED_LINE = re.compile(r"^(?:(\d+)\s+)?(\w+)\((.*) <unfinished \.\.\.>$")


class Fault(AssertionError):
    """A broken promise: a file lost, torn or left behind, or a wrong outcome."""


@dataclass
class Call:
    name: str
    nth: int  # 1-based among its thread's calls of the same name: strace's "when=" count
    args: str
    result: str
    subject: str | None = None  # the target file this call works on, see list_calls


@dataclass
class Run:
    status: int  # the exit status, or minus the signal that ended the program
    output: str  # standard output and error together

    def says(self, text: str) -> bool:
        return text in self.output


def strace_available() -> bool:
    return shutil.which("strace") is not None


def run(command, cwd=None, preexec=None) -> Run:
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          preexec_fn=preexec, timeout=120)
    output = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    return Run(done.returncode, output)


def list_calls(command, subjects, cwd=None, prior=None) -> tuple[Run, list[Call]]:
    """Runs the command once, traced, and gives its calls in order. A call's subject is the
    last of `subjects` (paths) that the calls so far have named, work files counting for their
    source; it tells which file of a tree a later call (say, the folder flush) belongs to.
    `prior` ("call:action") is a fault in place during the whole run, see injected."""
    # A log of its own, so that sweeps running side by side never share one.
    handle, log = tempfile.mkstemp(prefix="strace-listing-")
    os.close(handle)
    try:
        result = run(["strace", "-f", "-qq", "-y", "-s", "4096", "-e", "signal=none", "-o",
                      log] + _prior_options(prior) + command, cwd=cwd)
        with open(log, encoding="utf-8", errors="replace") as stream:
            lines = stream.read().splitlines()
    finally:
        if os.path.exists(log):
            os.remove(log)
    # strace counts "when=" for each thread on its own: so are the calls numbered here.
    calls, counts, subject = [], {}, None
    for line in lines:
        match = _CALL_LINE.match(line)
        if match:
            thread, name, args, result_text = match.groups()
        else:
            match = _UNFINISHED_LINE.match(line)
            if not match:
                continue
            thread, name, args = match.groups()
            result_text = "?"
        for path in subjects:
            if _names(args, path) or _names(args, path + WORK_SUFFIX):
                subject = path
        counts[thread, name] = counts.get((thread, name), 0) + 1
        calls.append(Call(name, counts[thread, name], args, result_text, subject))
    return result, calls


def _names(args: str, path: str) -> bool:
    """Whether strace's text of a call's arguments names exactly `path`, as a string
    argument or as the path of a descriptor (-y)."""
    return f'"{path}"' in args or f"<{path}>" in args


def names_work_file(call: Call, suffix: str = WORK_SUFFIX) -> bool:
    return suffix + '"' in call.args or suffix + ">" in call.args


def names_source(call: Call) -> bool:
    return call.subject is not None and _names(call.args, call.subject)


def injected(command, call_name: str, nth: int, action: str, cwd=None, preexec=None,
             prior=None) -> Run:
    """Runs the command with `action` (strace's inject= action, e.g. "signal=SIGKILL" or
    "error=EIO") done at the nth call of that name instead of the call itself; `prior`
    ("call:action", e.g. "syncfs:error=EIO") is done instead of every call of its name, to
    lead the program to the step that is failed."""
    traced = call_name if prior is None else f"{call_name},{prior.split(':')[0]}"
    return run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "signal=none",
                "-e", f"trace={traced}", "-e", f"inject={call_name}:{action}:when={nth}"] +
               _prior_options(prior) + command, cwd=cwd, preexec=preexec)


def _prior_options(prior) -> list[str]:
    return [] if prior is None else ["-e", f"inject={prior}"]


def sure_points(calls: list[Call]) -> list[Call]:
    """The calls of a listing that any run of the same command makes again as the same call
    of its thread, to kill or fail it there. The first execve is the start of the program
    itself, which strace cannot stop. A futex call is a hand-off between the program's
    threads: how many there are depends on timing, and the calls around it are points of
    their own. A call that one thread makes as another's of the same name and number (a
    thread's start and end) is one point. The closes of replaced sources (close_range) come
    from a pool of threads, each taking the next whenever it is free: which thread makes how
    many of them depends on timing, so only the first of a thread is sure to come (a kill at
    the first of them all); the state at a later one is that of the walk's own calls around
    it."""
    points, seen = [], set()
    for call in calls:
        if (call.name, call.nth) == ("execve", 1) or call.name == "futex":
            continue
        if call.name == "close_range" and call.nth > 1:
            continue
        if (call.name, call.nth) not in seen:
            seen.add((call.name, call.nth))
            points.append(call)
    return points


def killed_by_sigkill(result: Run) -> bool:
    return result.status == -signal.SIGKILL


# --- The invariant checker ------------------------------------------------------------------

BEFORE, AFTER = "before", "after"


@dataclass
class Expected:
    """Each file of a target by its path relative to the target's folder: its content before
    the command and the content the command is to give it."""
    files: dict[str, tuple[bytes, bytes]] = field(default_factory=dict)


def write_files(root: str, contents: dict[str, bytes]) -> None:
    for relative, data in contents.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(data)


def read_tree(root: str) -> dict[str, bytes]:
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as stream:
                found[os.path.relpath(path, root)] = stream.read()
    return found


def check_invariant(root: str, expected: Expected,
                    work_suffix: str = WORK_SUFFIX) -> tuple[dict[str, str], list[str]]:
    """The promise every fault must keep: each file holds its whole old content (or is still
    missing, when its old content is None) or its whole new content; the only other thing on
    disk is a work file, and only beside a file that is still as it was. Gives each file's
    state and the leftover work files."""
    on_disk = read_tree(root)
    states = {}
    for relative, (before, after) in expected.files.items():
        data = on_disk.get(relative)
        if data is None and before is not None:
            raise Fault(f"{relative} is gone")
        if data == after:
            states[relative] = AFTER
        elif data == before:
            states[relative] = BEFORE
        else:
            old = "missing" if before is None else f"the old {len(before)}"
            raise Fault(f"{relative} is torn: {len(data)} bytes, neither {old} nor the new "
                        f"{len(after)}")
    leftovers = []
    for relative in sorted(set(on_disk) - set(expected.files)):
        source = relative[: -len(work_suffix)] if relative.endswith(work_suffix) else None
        if source is None or source not in expected.files:
            raise Fault(f"unexpected file {relative}")
        if states[source] != BEFORE:
            raise Fault(f"work file {relative} beside {source}, which already holds the new "
                        "content")
        leftovers.append(relative)
    return states, leftovers


def expect(condition: bool, message: str) -> None:
    if not condition:
        raise Fault(message)


def run_main(main) -> None:
    """Runs a sweep's main(argv) as the program: its status, or 1 after printing a Fault."""
    try:
        sys.exit(main(sys.argv))
    except Fault as fault:
        print(f"FAULT: {fault}")
        sys.exit(1)


# --- The product's texts --------------------------------------------------------------------

_TEXT = re.compile(r'inline constexpr const char\* (\w+) =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')


def load_texts(texts_header: str) -> dict[str, str]:
    """The user texts by their names in resources/texts.h."""
    with open(texts_header, encoding="utf-8") as stream:
        source = stream.read()
    texts = {}
    for name, pieces in _TEXT.findall(source):
        joined = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', pieces))
        texts[name] = joined.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
    return texts


def names_folder(call: Call) -> bool:
    """A call on a folder's descriptor (the flush that makes a rename durable)."""
    return call.subject is not None and f"<{os.path.dirname(call.subject)}>" in call.args
