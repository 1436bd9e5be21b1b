#!/usr/bin/env python3
"""Runs COMMAND where another CPU's programs start as this machine's do:
in a user namespace of its own (every ID mapped as it is outside), with its
own mounts and processes and its own binfmt_misc (Linux 6.7 and later),
in which qemu-user-static is registered for ARCH. A chroot into a root of
that ARCH then runs its programs, its package scripts included, and
nothing outside the namespace sees the registration. Run as root.

Usage: scripts/foreign_root.py ARCH COMMAND...   (ARCH: arm64, armhf; others run COMMAND as it is)
"""
import ctypes
import os
import sys

CLONE_NEWNS, CLONE_NEWUSER, CLONE_NEWPID = 0x00020000, 0x10000000, 0x20000000
# Debian's architecture -> qemu's name, as in qemu-user-static's /usr/lib/binfmt.d files
QEMU = {"arm64": "aarch64", "armhf": "arm"}
IDS = "0 0 65536\n"


def register(arch):
    os.makedirs("/proc/sys/fs/binfmt_misc", exist_ok=True)
    if os.system("mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc") != 0:
        sys.exit("foreign_root: this kernel has no binfmt_misc for user namespaces (Linux 6.7 or later)")
    name = QEMU[arch]
    with open("/usr/lib/binfmt.d/qemu-%s.conf" % name) as f:
        fields = f.read().strip().split(":")
    # fields: "", name, type, offset, magic, mask, interpreter, flags. F: the
    # interpreter is opened now, so it runs inside any chroot.
    fields[6] = "/usr/bin/qemu-%s-static" % name
    fields[7] = "F"
    with open("/proc/sys/fs/binfmt_misc/register", "w") as f:
        f.write(":".join(fields))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    arch, command = sys.argv[1], sys.argv[2:]
    if arch not in QEMU:
        os.execvp(command[0], command)
    libc = ctypes.CDLL(None, use_errno=True)
    ready_r, ready_w = os.pipe()
    mapped_r, mapped_w = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(ready_r)
        os.close(mapped_w)
        if libc.unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0:
            sys.exit("foreign_root: unshare: %s" % os.strerror(ctypes.get_errno()))
        os.write(ready_w, b"u")
        os.read(mapped_r, 1)  # the parent has mapped the IDs
        os.setresgid(0, 0, 0)
        os.setresuid(0, 0, 0)
        pid1 = os.fork()  # the first process of the new PID namespace
        if pid1 == 0:
            os.system("mount --make-rprivate /")
            register(arch)
            os.execvp(command[0], command)
        _, status = os.waitpid(pid1, 0)
        os._exit(os.waitstatus_to_exitcode(status) & 0xFF)
    os.close(ready_w)
    os.close(mapped_r)
    os.read(ready_r, 1)
    for which in ("uid_map", "gid_map"):
        with open("/proc/%d/%s" % (child, which), "w") as f:
            f.write(IDS)
    os.write(mapped_w, b"m")
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
