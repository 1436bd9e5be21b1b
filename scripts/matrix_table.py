#!/usr/bin/env python3
"""The matrix table from CTest's JUnit report: one line per platform row
(tests are named WHAT@ROW), with the Pd that ran it as the test presets
name it, and the tests passed and failed. Prints Markdown.

Usage: scripts/matrix_table.py JUNIT.xml
"""
import collections
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

SRC = pathlib.Path(__file__).resolve().parent.parent


def main():
    pds = {p["name"]: p.get("displayName", "")
           for p in json.loads((SRC / "CMakePresets.json").read_text())["testPresets"]}
    rows = collections.OrderedDict()
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        name = case.get("name")
        row = name.rsplit("@", 1)[1] if "@" in name else "(unnamed)"
        r = rows.setdefault(row, {"passed": 0, "failed": [], "skipped": 0, "time": 0.0})
        r["time"] += float(case.get("time") or 0)
        if case.find("failure") is not None or case.find("error") is not None:
            r["failed"].append(name.rsplit("@", 1)[0])
        elif case.find("skipped") is not None:
            r["skipped"] += 1
        else:
            r["passed"] += 1
    print("| row | Pd | passed | failed | test time (s) |")
    print("|---|---|---|---|---|")
    for row, r in rows.items():
        failed = "%d (%s)" % (len(r["failed"]), ", ".join(r["failed"])) if r["failed"] else "0"
        print("| %s | %s | %d | %s | %.0f |" % (row, pds.get(row, ""), r["passed"], failed, r["time"]))


if __name__ == "__main__":
    main()
