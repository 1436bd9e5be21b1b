#!/usr/bin/env python3
"""Writes CMakePresets.json from the platform table, scripts/platforms.txt.

Each build folder of the table becomes a configure, build and workflow
preset named after its first row; each row becomes a test preset that runs
the tests labelled platform:ROW in that folder (the debian rows: Debian's
package, built and tested by scripts/debian.sh). Two presets stand apart
from the platforms: `sanitize` (the native build under AddressSanitizer and
UndefinedBehaviorSanitizer, with the fuzzer) and `matrix` (every folder's
tests in one CTest run, for the test command).

Usage: scripts/presets.py [--check | --folders | --rows]
  --check    fail if CMakePresets.json is not what this writes
  --folders  print the configure presets that build something, in order
  --rows     print every test preset with its configure preset
"""
import json
import pathlib
import sys

SRC = pathlib.Path(__file__).resolve().parent.parent
COLUMNS = ["platform", "folder", "toolchain", "tools", "floats", "host", "emulator", "file", "deken", "pd"]
NATIVE = "build"
# The hosts the sanitizer build runs its in-host tests in: Pd 0.53 and the
# multichannel Pds (not bullseye's 0.51, whose C library is older than the
# sanitizer runtimes need).
SANITIZER_HOSTS = ["amd64", "amd64-0.55", "amd64-0.57"]


def rows():
    for line in (SRC / "scripts" / "platforms.txt").read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        words = line.split(None, len(COLUMNS) - 1)
        row = dict(zip(COLUMNS, words))
        yield {k: ("" if v == "-" else v) for k, v in row.items()}


def label(row):
    return "^platform:%s$" % row


def presets():
    folders = {}
    for r in rows():
        folders.setdefault(r["folder"], []).append(r)
    configure, build, test, workflow = [], [], [], []
    configure.append({
        "name": "base", "hidden": True, "generator": "Unix Makefiles",
        "cacheVariables": {"RONDEL_TESTS": "ON", "RONDEL_BENCH": "OFF", "CMAKE_BUILD_TYPE": "Release"},
    })
    test_base = {
        "name": "base", "hidden": True,
        "output": {"outputOnFailure": True},
        "execution": {"noTestsAction": "error", "jobs": 2},
    }
    test.append(test_base)
    for folder, rs in folders.items():
        first = rs[0]
        name = first["platform"]
        cache = {
            "RONDEL_FLOATSIZE": first["floats"],
            "RONDEL_ROWS": ";".join("%s=%s" % (r["platform"], r["host"] or "-") for r in rs),
        }
        if first["toolchain"]:
            cache["CMAKE_TOOLCHAIN_FILE"] = "${sourceDir}/cmake/%s.cmake" % first["toolchain"]
        if first["emulator"]:
            cache["CMAKE_CROSSCOMPILING_EMULATOR"] = first["emulator"]
        if folder == NATIVE:
            cache["RONDEL_BENCH"] = "ON"
        preset = {
            "name": name, "inherits": "base", "displayName": "%s (%s)" % (name, folder),
            "binaryDir": "${sourceDir}/%s" % folder, "cacheVariables": cache,
        }
        if first["toolchain"] == "debian":
            # Debian's package, made by scripts/debian.sh in fresh Debian
            # roots: its rows are the roots (SUITE-ARCH) of the host column
            preset.update(generator="Unix Makefiles", cacheVariables={
                "RONDEL_DEBIAN_ROWS": ";".join("%s=%s" % (r["platform"], r["host"]) for r in rs)})
            del preset["inherits"]
        if first["toolchain"] == "emscripten":
            # the web/ project: neither the plug-in's options nor its rows
            preset.update(inherits=[], generator="Unix Makefiles",
                          cacheVariables={k: v for k, v in cache.items() if not k.startswith("RONDEL_")})
            del preset["inherits"]
        configure.append(preset)
        build.append({"name": name, "configurePreset": name, "jobs": 2})
        for r in rs:
            test.append({
                "name": r["platform"], "inherits": "base", "configurePreset": name,
                "displayName": r["pd"], "filter": {"include": {"label": label(r["platform"])}},
            })
        workflow.append({
            "name": name,
            "steps": [{"type": "configure", "name": name}, {"type": "build", "name": name}]
            + [{"type": "test", "name": r["platform"]} for r in rs],
        })
    configure.append({
        "name": "sanitize", "inherits": "base", "displayName": "sanitizers (build-san)",
        "binaryDir": "${sourceDir}/build-san",
        "cacheVariables": {
            "RONDEL_SANITIZE": "ON", "CMAKE_BUILD_TYPE": "RelWithDebInfo",
            "RONDEL_ROWS": ";".join("sanitize-%s=%s" % (h, h) for h in SANITIZER_HOSTS),
        },
    })
    build.append({"name": "sanitize", "configurePreset": "sanitize", "jobs": 2})
    test.append({"name": "sanitize", "inherits": "base", "configurePreset": "sanitize",
                 "displayName": "AddressSanitizer, UndefinedBehaviorSanitizer, fuzzing",
                 "filter": {"include": {"label": "^sanitizer$"}}})
    pds = {r["host"]: r["pd"] for r in rows()}
    for h in SANITIZER_HOSTS:
        test.append({"name": "sanitize-" + h, "inherits": "base", "configurePreset": "sanitize",
                     "displayName": "%s, sanitizers" % pds[h], "filter": {"include": {"label": label("sanitize-" + h)}}})
    workflow.append({"name": "sanitize", "steps": [
        {"type": "configure", "name": "sanitize"}, {"type": "build", "name": "sanitize"},
        {"type": "test", "name": "sanitize"}]})
    every = list(folders) + ["build-san"]
    configure.append({
        "name": "matrix", "displayName": "every folder's tests in one CTest run (build them first)",
        "generator": "Unix Makefiles", "binaryDir": "${sourceDir}/build-matrix",
        "cacheVariables": {"RONDEL_MATRIX_BUILDS": ";".join("${sourceDir}/%s" % f for f in every)},
    })
    test.append({"name": "matrix", "inherits": "base", "configurePreset": "matrix",
                 "displayName": "every platform row, the sanitizers and the fuzzer"})
    return {
        "version": 6,
        "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0},
        "configurePresets": configure,
        "buildPresets": build,
        "testPresets": test,
        "workflowPresets": workflow,
    }


def main():
    text = json.dumps(presets(), indent=2) + "\n"
    target = SRC / "CMakePresets.json"
    if sys.argv[1:] == ["--folders"]:
        print("\n".join(p["name"] for p in presets()["configurePresets"]
                        if not p.get("hidden") and p["name"] != "matrix"))
        return 0
    if sys.argv[1:] == ["--rows"]:
        print("\n".join("%s %s" % (p["name"], p["configurePreset"]) for p in presets()["testPresets"]
                        if not p.get("hidden") and p["name"] != "matrix"))
        return 0
    if sys.argv[1:] == ["--check"]:
        if not target.exists() or target.read_text() != text:
            print("CMakePresets.json is not what scripts/presets.py writes from scripts/platforms.txt: run it")
            return 1
        print("ok: CMakePresets.json is written from scripts/platforms.txt")
        return 0
    target.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
