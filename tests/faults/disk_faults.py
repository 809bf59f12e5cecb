#!/usr/bin/env python3
"""Faults of the disk itself, on real file systems mounted for the test (root only):

full   a tmpfs of 1 MiB and a file larger than half its free space: the command fails
       cleanly, the source is intact and the space is given back.
power  an ext4 image on a loop device, mounted with noauto_da_alloc,commit=1, shut down
       without flushing its journal (xfs_io's shutdown: a power cut) while the command runs
       and right after it has reported success; after a remount the file holds its old or
       new content before success, and always the new content after it.

usage: disk_faults.py CLI TEXTS_H {full,power}
Exits 77 (skipped) where mounting, loop devices or the tools are not available.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile

import harness
from file_faults import Scenario
from harness import AFTER, Fault, expect


class Unavailable(Exception):
    """What the test needs of the machine is missing."""


def sh(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise Unavailable(f"{' '.join(command)}: {done.stderr.strip()}")
    return done.stdout.strip()


def require(*tools):
    if os.geteuid() != 0:
        raise Unavailable("not running as root")
    for tool in tools:
        if shutil.which(tool) is None:
            raise Unavailable(f"{tool} is not installed")


@contextlib.contextmanager
def mounted(*mount_arguments, mountpoint):
    os.makedirs(mountpoint, exist_ok=True)
    sh("mount", *mount_arguments, mountpoint)
    try:
        yield mountpoint
    finally:
        subprocess.run(["umount", mountpoint], capture_output=True)


def free_blocks(path):
    st = os.statvfs(path)
    return st.f_bfree, st.f_frsize


# --- A really full disk -----------------------------------------------------------------------

def full_disk(cli, texts, scratch):
    require()
    for command in ("encrypt", "decrypt"):
        with mounted("-t", "tmpfs", "-o", "size=1m", "tmpfs",
                     mountpoint=os.path.join(scratch, "small")) as disk:
            free, block = free_blocks(disk)
            size = free * block * 6 // 10  # the work file cannot fit beside the source
            scenario = Scenario(cli, texts, "file", command, disk)
            scenario.expected.files = _sized(scenario, size, scratch)
            identities = scenario.fresh()
            before, _ = free_blocks(disk)
            result = harness.run(scenario.argv(scenario.target()))
            after, _ = free_blocks(disk)
            try:
                states, leftovers = scenario.judge(identities)
                expect(not leftovers, f"work file left: {leftovers}")
                scenario.judge_outcome(result, states, "fail", "file.bin", ["file.bin"])
                expect(after == before, f"{before - after} blocks not given back")
            except Fault as fault:
                raise Fault(f"{command} of {size} bytes on a full disk: {fault}") from None
            print(f"{command}: {size} bytes with {free * block} free failed cleanly")


def _sized(scenario, size, scratch):
    """The file's old and new content at `size` bytes, the new one made on roomier disk."""
    plain = os.urandom(size)
    roomy = Scenario(scenario.cli, scenario.texts, "file", "encrypt",
                     os.path.join(scratch, "roomy"))
    roomy.fresh({"file.bin": plain})
    done = harness.run(roomy.argv(roomy.target()))
    expect(done.status == 0, f"reference encryption failed: {done.output}")
    protected = harness.read_tree(roomy.target_folder)["file.bin"]
    if scenario.command == "encrypt":
        return {"file.bin": (plain, protected)}
    return {"file.bin": (protected, plain)}


# --- A power cut ------------------------------------------------------------------------------

class Ext4Image:
    """An ext4 file system in a file, on a loop device, mounted and cut off at will."""

    def __init__(self, scratch):
        self.image = os.path.join(scratch, "ext4.img")
        self.mountpoint = os.path.join(scratch, "mnt")
        with open(self.image, "wb") as stream:
            stream.truncate(64 << 20)
        sh("mkfs.ext4", "-q", "-F", self.image)
        self.device = sh("losetup", "-f", "--show", self.image)
        os.makedirs(self.mountpoint, exist_ok=True)
        try:
            self.mount()
        except Unavailable:
            subprocess.run(["losetup", "-d", self.device], capture_output=True)
            raise

    def mount(self):
        sh("mount", "-t", "ext4", "-o", "noauto_da_alloc,commit=1", self.device,
           self.mountpoint)

    def power_cut(self):
        """Stops the file system where it stands: what its journal has not committed is
        lost, as when the power goes. Then mounts it again, which replays the journal."""
        sh("xfs_io", "-x", "-c", "shutdown", self.mountpoint)
        sh("umount", self.mountpoint)
        self.mount()

    def close(self):
        subprocess.run(["umount", self.mountpoint], capture_output=True)
        subprocess.run(["losetup", "-d", self.device], capture_output=True)


def power_cut(cli, texts, scratch):
    require("losetup", "mkfs.ext4", "xfs_io")
    disk = Ext4Image(scratch)
    try:
        for shape, command in (("file", "encrypt"), ("file", "decrypt"), ("tree", "encrypt")):
            scenario = Scenario(cli, texts, shape, command, disk.mountpoint)
            cut_while_running(disk, scenario)
            cut_after_success(disk, scenario)
        sees_a_missing_flush(disk, Scenario(cli, texts, "file", "encrypt", disk.mountpoint),
                             "fdatasync")
        # A tree's groups are made durable by one syncfs(2) each, not by per-file flushes.
        sees_a_missing_flush(disk, Scenario(cli, texts, "tree", "encrypt", disk.mountpoint),
                             "syncfs")
    finally:
        disk.close()


def cut_while_running(disk, scenario):
    """Power cut at each call from the creation of the first work file on: every file old or
    new, a work file only beside an old one; then the next run completes the job."""
    calls = scenario.listing()
    first = next(i for i, call in enumerate(calls)
                 if harness.names_work_file(call) and "O_CREAT" in call.args)
    points = harness.sure_points(calls[first:])
    for call in points:
        identities = scenario.fresh()
        os.sync()  # the old content is on the device before the command starts
        result = harness.injected(scenario.argv(scenario.target()), call.name, call.nth,
                                  "signal=SIGKILL")
        disk.power_cut()
        try:
            expect(harness.killed_by_sigkill(result), f"not killed: {result.status}")
            scenario.finish_after_kill(*scenario.judge(identities))
        except Fault as fault:
            raise Fault(f"{scenario.shape} {scenario.command}, power cut at {call.name} "
                        f"#{call.nth} ({call.args[:80]}): {fault}") from None
    print(f"{scenario.shape} {scenario.command}: {len(points)} power cuts while "
          "running kept every file")


def cut_after_success(disk, scenario, repeats=3):
    """Power cut right after the command has reported success: the new content is there."""
    for _ in range(repeats):
        scenario.fresh()
        os.sync()
        result = harness.run(scenario.argv(scenario.target()))
        disk.power_cut()
        try:
            expect(result.status == 0, f"the command failed: {result.output}")
            states, leftovers = harness.check_invariant(scenario.target_folder,
                                                        scenario.expected)
            expect(all(state == AFTER for state in states.values()) and not leftovers,
                   f"a reported success was lost: {states} {leftovers}")
        except Fault as fault:
            raise Fault(f"{scenario.shape} {scenario.command}, power cut after success: "
                        f"{fault}") from None
    print(f"{scenario.shape} {scenario.command}: {repeats} power cuts after success kept "
          "the new content")


def sees_a_missing_flush(disk, scenario, flush):
    """The cut is a real one, and `flush` is the call that makes the work files' data
    durable: with it skipped (it reports success without flushing), the same cut after
    success tears a file."""
    scenario.fresh()
    os.sync()
    result = harness.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"trace={flush}",
                          "-e", f"inject={flush}:retval=0"] + scenario.argv(scenario.target()))
    disk.power_cut()
    expect(result.status == 0, f"the command failed: {result.output}")
    try:
        harness.check_invariant(scenario.target_folder, scenario.expected)
    except Fault:
        return
    raise Fault(f"a power cut after a rewrite without {flush} lost nothing: the cut does not "
                "bite, or the data was made durable by another call")


def main(argv):
    cli, texts_header, case = argv[1:4]
    texts = harness.load_texts(texts_header)
    try:
        with tempfile.TemporaryDirectory(prefix="sorvane-disk-") as scratch:
            {"full": full_disk, "power": power_cut}[case](cli, texts, scratch)
    except Unavailable as reason:
        print(f"SKIP: {reason}")
        return 77
    return 0


if __name__ == "__main__":
    harness.run_main(main)
