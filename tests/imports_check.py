#!/usr/bin/env python3
"""What a plug-in takes from its Pd host, checked against the export tables of
the hosts it must load in. One plug-in file serves single-instance Pd (the
desktop Pd, whose built-in symbols are exported variables such as s_signal)
and multi-instance libpd (the Pd inside apps, which keeps those symbols in
each instance and exports no such variables). So a plug-in may take from the
host only functions, and only functions that every host exports.

The hosts' tables are read from their own binaries (readelf --dyn-syms), never
written down here. What the plug-in takes from Pd, by file format:
  ELF     undefined symbols of .dynsym without a version (the C library's
          carry GLIBC_x versions); a weak one is looked up and may be absent
          from a host, but must still be a function where a host has it
  PE      the functions of its import table from pd.dll
  Mach-O  the undefined symbols bound by flat lookup ("dynamically looked
          up"), slice by slice; the rest come from libSystem
A name a host exports as data (OBJECT, TLS) is a Pd variable: never allowed.

Usage: tests/imports_check.py [--skip-absent] --host PD_BINARY_OR_LIBRARY... -- PLUGIN...
With --skip-absent a plug-in file not built yet is named and left out (at
least one must be there). Prints one line per finding and "imports: N files,
M failed"; exits 1 on any.
"""
import os
import re
import subprocess
import sys


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def dyn_symbols(path):
    """(name, type, bind, defined) of an ELF file's .dynsym."""
    out = []
    for line in run("readelf", "--dyn-syms", "-W", path).splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].rstrip(":").isdigit():
            continue
        out.append((f[7], f[3], f[4], f[6] != "UND"))
    return out


def host_table(path):
    """name -> 'function' or 'data' for every symbol the host defines."""
    table = {}
    for name, kind, bind, defined in dyn_symbols(path):
        if defined and "@" not in name:
            table[name] = "function" if kind in ("FUNC", "IFUNC") else "data"
    return table


def elf_imports(path):
    """(name, weak) of what an ELF plug-in leaves for the host."""
    return [(name, bind == "WEAK") for name, kind, bind, defined in dyn_symbols(path)
            if not defined and name and "@" not in name]


def pe_imports(path):
    """Names a PE plug-in imports from pd.dll."""
    names, in_pd = [], False
    for line in run("objdump", "-p", path).splitlines():
        if not line.strip():
            in_pd = False
            continue
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            in_pd = m.group(1).lower() == "pd.dll"
            continue
        m = re.match(r"\s*[0-9a-fA-F]+\s+[0-9]+\s+(\S+)$", line)  # vma, hint, name
        if in_pd and m:
            names.append(m.group(1))
    return names


def macho_slices(path):
    """{arch: [names bound by flat lookup]} of a Mach-O file, fat or thin."""
    archs = []
    for line in run("llvm-objdump", "--macho", "--universal-headers", path).splitlines():
        m = re.match(r"\s*architecture (\S+)", line)
        if m:
            archs.append(m.group(1))
    slices = {}
    for arch in archs or [None]:
        cmd = ["llvm-nm", "-m", "-u"] + (["--arch", arch] if arch else []) + [path]
        names = []
        for line in run(*cmd).splitlines():
            m = re.match(r"\s*\(undefined\) (?:weak )?external _(\S+) \(dynamically looked up\)", line)
            if m:
                names.append(m.group(1))
        slices[arch or "thin"] = names
    return slices


def kind_of(path):
    with open(path, "rb") as f:
        magic = f.read(4)
    if magic == b"\x7fELF":
        return "ELF"
    if magic[:2] == b"MZ":
        return "PE"
    if magic in (b"\xca\xfe\xba\xbe", b"\xcf\xfa\xed\xfe", b"\xce\xfa\xed\xfe"):
        return "Mach-O"
    return None


def main(argv):
    if "--host" not in argv or "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    hosts = argv[argv.index("--host") + 1:argv.index("--")]
    plugins = argv[argv.index("--") + 1:]
    if "--skip-absent" in argv[:argv.index("--")]:
        for p in [p for p in plugins if not os.path.exists(p)]:
            print(f"absent {p}: not built, not checked")
        plugins = [p for p in plugins if os.path.exists(p)]
    if not hosts or not plugins:
        print(__doc__, file=sys.stderr)
        return 2
    tables = {h: host_table(h) for h in hosts}
    for h, t in tables.items():
        if "gensym" not in t:
            print(f"imports: {h} exports no gensym: not a Pd host", file=sys.stderr)
            return 2
    failed = 0
    for plugin in plugins:
        kind = kind_of(plugin)
        if kind == "ELF":
            groups = {"": elf_imports(plugin)}
        elif kind == "PE":
            groups = {"": [(n, False) for n in pe_imports(plugin)]}
        elif kind == "Mach-O":
            groups = {f" ({a})": [(n, False) for n in names] for a, names in macho_slices(plugin).items()}
        else:
            print(f"FAIL {plugin}: not an ELF, PE or Mach-O file")
            failed += 1
            continue
        faults = []
        count = 0
        for where, imports in groups.items():
            for name, weak in imports:
                found = {h: t.get(name) for h, t in tables.items()}
                if weak and not any(found.values()):
                    continue  # not Pd's (the C runtime's optional hooks)
                count += 1
                data = [h for h, k in found.items() if k == "data"]
                missing = [h for h, k in found.items() if k is None]
                if data:
                    absent = f"; missing from {', '.join(missing)}" if missing else ""
                    faults.append(f"{name}{where}: a Pd variable (data in {', '.join(data)}{absent})")
                elif missing and not weak:
                    faults.append(f"{name}{where}: a function missing from {', '.join(missing)}")
        if not count:
            faults.append("takes nothing from Pd: not a plug-in, or not read right")
        if faults:
            failed += 1
            for fault in faults:
                print(f"FAIL {plugin} [{kind}]: {fault}")
        else:
            print(f"ok {plugin} [{kind}]: {count} imports from Pd, each a function every host exports")
    print(f"imports: {len(plugins)} files, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
