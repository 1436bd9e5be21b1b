#!/usr/bin/env python3
"""Injects the faults of scripts/faults.txt one at a time into a copy of the
working tree and checks that the tests named for each fail: a developer's
tool to see that a new test catches what it claims, not part of the test
command. The copy and its build stay in build-faults/ (or build-faults-san/
with --sanitize) and are rebuilt incrementally on the next run; the last
run's log and the folders its failing in-host tests kept are there too.

Usage: scripts/fault_run.py [--sanitize] [NAME-SUBSTRING ...]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parent.parent
args = sys.argv[1:]
sanitize = "--sanitize" in args
wanted = [a for a in args if a != "--sanitize"]


def faults():
    """The blocks of faults.txt as dictionaries."""
    text = (root / "scripts" / "faults.txt").read_text()
    for block in text.split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#") or ":" not in line:
                continue
            key, value = line.split(":", 1)
            fields[key] = value[1:] if value.startswith(" ") else value
        if "name" in fields:
            yield fields


def run(cmd, cwd, log):
    with open(log, "a") as out:
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, env=env).returncode


copy = root / ("build-faults-san" if sanitize else "build-faults")
tree = copy / "tree"
build = tree / "build"
log = copy / "fault_run.log"
tree.mkdir(parents=True, exist_ok=True)
# The folders that failing in-host tests keep go into the copy, not /tmp.
scratch = copy / "scratch"
shutil.rmtree(scratch, ignore_errors=True)
scratch.mkdir()
env = dict(os.environ, TMPDIR=str(scratch))
log.write_text("")
# The working tree's tracked files, as they are now; unchanged files keep
# their times, so that the build stays incremental.
files = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout.split()
for name in files:
    src, dst = root / name, tree / name
    if not src.is_file():
        continue
    if not dst.exists() or dst.read_bytes() != src.read_bytes():
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dst)
if not (tree / "build-hosts").exists() and (root / "build-hosts").exists():
    (tree / "build-hosts").symlink_to((root / "build-hosts").resolve())
configure = ["cmake", "-S", ".", "-B", "build", "-DRONDEL_TESTS=ON", "-DRONDEL_BENCH=OFF"]
if sanitize:
    configure += ["-DRONDEL_SANITIZE=ON", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
if run(configure, tree, log):
    sys.exit(f"fault_run: configure failed, see {log}")

chosen = [f for f in faults() if (f.get("sanitize") == "yes") <= sanitize
          and (not wanted or any(w in f["name"] for w in wanted))]
# Without a fault, the same tests pass: else a failure would prove nothing.
targets = sorted({t for f in chosen for t in f["build"].split()})
tests = "|".join(sorted({f["fails"] for f in chosen}))
if run(["cmake", "--build", "build", "-j2", "--target", *targets], tree, log) or \
        run(["ctest", "--test-dir", "build", "-R", tests, "--timeout", "600", "--output-on-failure"], tree, log):
    sys.exit(f"fault_run: without a fault the tests fail already, see {log}")
missed = 0
for f in chosen:
    path = tree / f["file"]
    original = path.read_text()
    if original.count(f["old"]) != 1:
        print(f"?      {f['name']}: its text is not in {f['file']} exactly once")
        missed += 1
        continue
    start = time.time()
    try:
        path.write_text(original.replace(f["old"], f["new"]))
        with open(log, "a") as out:
            out.write(f"\n== {f['name']}\n")
        built = run(["cmake", "--build", "build", "-j2", "--target", *f["build"].split()], tree, log) == 0
        failed = built and run(["ctest", "--test-dir", "build", "-R", f["fails"], "--timeout", "600",
                                "--output-on-failure"], tree, log) != 0
    finally:
        path.write_text(original)
    verdict = "caught" if failed else "build failed" if not built else "MISSED"
    missed += not failed
    print(f"{verdict:7} {f['name']} ({f['fails']}, {time.time() - start:.0f} s)")
print(f"fault_run: {len(chosen) - missed} of {len(chosen)} faults caught; the runs are in {log}")
sys.exit(1 if missed else 0)
