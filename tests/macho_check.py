#!/usr/bin/env python3
"""The macOS plug-in as macOS's loader sees it, slice by slice: a bundle
(MH_BUNDLE) that exports rondel_tilde_setup alone, links libSystem alone,
leaves undefined only what every supported Pd exports (cmake/pd-imports.def)
or libSystem has (its .tbd stub), asks for the expected minimum macOS, binds
with classic dyld-info opcodes (macOS 10.13 knows no chained fixups), and,
where it is signed (always on arm64, where the kernel kills code whose pages
do not match), has a code signature whose every page hash matches the file.
With --flip ARCH it also flips one code byte of that slice, in memory, and
requires the signature check to fail.

Usage: tests/macho_check.py FILE PD_IMPORTS_DEF LIBSYSTEM_TBD ARCH=MINOS... [--flip ARCH]
e.g.   tests/macho_check.py rondel~.d_fat cmake/pd-imports.def libSystem.tbd x86_64=10.13 arm64=11.0 --flip arm64
"""
import hashlib
import re
import struct
import sys

CPU = {0x01000007: "x86_64", 0x0100000C: "arm64"}
LC_SEGMENT_64, LC_SYMTAB, LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB = 0x19, 0x2, 0xC, 0x80000018, 0x8000001F
LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB = 0x20, 0x80000023
LC_VERSION_MIN_MACOSX, LC_BUILD_VERSION, LC_CODE_SIGNATURE = 0x24, 0x32, 0x1D
LC_DYLD_INFO, LC_DYLD_INFO_ONLY, LC_DYLD_CHAINED_FIXUPS = 0x22, 0x80000022, 0x80000034
DYLIB_COMMANDS = (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB)


def uleb(b, i):
    v = shift = 0
    while True:
        c = b[i]
        i += 1
        v |= (c & 0x7F) << shift
        shift += 7
        if not c & 0x80:
            return v, i


def exports(trie):
    """Every name in an export trie."""
    names, todo = [], [(0, "")]
    while todo:
        node, prefix = todo.pop()
        info, i = uleb(trie, node)
        if info:
            names.append(prefix)
        i += info
        count = trie[i]
        i += 1
        for _ in range(count):
            end = trie.index(0, i)
            edge = trie[i:end].decode()
            child, i = uleb(trie, end + 1)
            todo.append((child, prefix + edge))
    return sorted(names)


def version(v):
    return f"{v >> 16}.{(v >> 8) & 0xFF}" + (f".{v & 0xFF}" if v & 0xFF else "")


def signature_problems(b, dataoff, datasize):
    """Why the code signature at dataoff does not match the slice b, or []."""
    blob = b[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack(">III", blob[:12])
    if magic != 0xFADE0CC0:
        return ["the signature is no embedded-signature blob"]
    for k in range(count):
        kind, off = struct.unpack(">II", blob[12 + 8 * k:20 + 8 * k])
        if kind != 0:  # the code directory
            continue
        cd = blob[off:]
        (magic, _, _, _, hash_off, _, n_special, n_code, code_limit, hash_size, hash_type, _, page_log2
         ) = struct.unpack(">IIIIIIIIIBBBB", cd[:40])
        if magic != 0xFADE0C02 or hash_type != 2 or hash_size != 32:
            return ["no SHA-256 code directory"]
        if code_limit != dataoff:
            return [f"the signature covers {code_limit} bytes, the code runs to {dataoff}"]
        page = 1 << page_log2
        bad = [i for i in range(n_code)
               if hashlib.sha256(b[i * page:min((i + 1) * page, code_limit)]).digest()
               != cd[hash_off + 32 * i:hash_off + 32 * (i + 1)]]
        if n_code != (code_limit + page - 1) // page:
            return [f"{n_code} page hashes for {code_limit} bytes"]
        return [f"page {i} does not match its hash" for i in bad]
    return ["no code directory"]


def check_slice(b, arch, pd_names, libsystem, minos):
    """(what passed, what failed) for one thin slice b."""
    ok, bad = [], []
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack("<IiIIIIII", b[:32])
    if magic != 0xFEEDFACF:
        return ok, [f"{arch}: not a 64-bit Mach-O file"], None
    (ok if filetype == 8 else bad).append(f"{arch}: file type {filetype} (MH_BUNDLE is 8)")
    dylibs, min_version, signature, dyld_info, chained, undefined = [], None, None, None, False, []
    text_off = None
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack("<II", b[at:at + 8])
        if cmd in DYLIB_COMMANDS:
            name_off = struct.unpack("<I", b[at + 8:at + 12])[0]
            dylibs.append(b[at + name_off:at + size].split(b"\0")[0].decode())
        elif cmd == LC_VERSION_MIN_MACOSX:
            min_version = version(struct.unpack("<I", b[at + 8:at + 12])[0])
        elif cmd == LC_BUILD_VERSION:
            platform, v = struct.unpack("<II", b[at + 8:at + 16])
            min_version = version(v) if platform == 1 else f"platform {platform}"
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack("<II", b[at + 8:at + 16])
        elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            dyld_info = struct.unpack("<10I", b[at + 8:at + 48])
        elif cmd == LC_DYLD_CHAINED_FIXUPS:
            chained = True
        elif cmd == LC_SYMTAB:
            symoff, nsyms, stroff, _ = struct.unpack("<IIII", b[at + 8:at + 24])
            for k in range(nsyms):
                strx, n_type, _, _, _ = struct.unpack("<IBBHQ", b[symoff + 16 * k:symoff + 16 * (k + 1)])
                if n_type & 0x0E == 0 and n_type & 0x01:  # N_UNDF, N_EXT
                    undefined.append(b[stroff + strx:b.index(0, stroff + strx)].decode())
        elif cmd == LC_SEGMENT_64 and b[at + 8:at + 24].rstrip(b"\0") == b"__TEXT":
            for s in range(struct.unpack("<I", b[at + 64:at + 68])[0]):
                sect = at + 72 + 80 * s
                if b[sect:sect + 16].rstrip(b"\0") == b"__text":
                    text_off = struct.unpack("<I", b[sect + 48:sect + 52])[0]
        at += size
    (ok if dylibs == ["/usr/lib/libSystem.B.dylib"] else bad).append(f"{arch}: links {dylibs}")
    (ok if min_version == minos else bad).append(f"{arch}: minimum macOS {min_version} (expected {minos})")
    (ok if dyld_info and not chained else bad).append(
        f"{arch}: fixups as classic dyld-info opcodes" + (", not chained fixups" if not chained else ": chained fixups"))
    if dyld_info:
        names = exports(b[dyld_info[8]:dyld_info[8] + dyld_info[9]])
        (ok if names == ["_rondel_tilde_setup"] else bad).append(f"{arch}: exports {names}")
    strays = [n for n in undefined if n not in pd_names and n not in libsystem]
    (ok if undefined and not strays else bad).append(
        f"{arch}: {len(undefined)} undefined symbols, " +
        (f"of which neither Pd's nor libSystem's: {strays}" if strays else "all Pd's or libSystem's"))
    if signature:
        problems = signature_problems(b, *signature)
        (ok if not problems else bad).append(f"{arch}: code signature" +
                                             (": " + "; ".join(problems[:3]) if problems else ", every page hash matches"))
    else:
        (bad if arch == "arm64" else ok).append(f"{arch}: " + ("no code signature" if arch == "arm64" else
                                                               "unsigned (macOS runs unsigned x86_64 code)"))
    return ok, bad, text_off


def slices(data):
    if struct.unpack(">I", data[:4])[0] == 0xCAFEBABE:
        n = struct.unpack(">I", data[4:8])[0]
        for k in range(n):
            cpu, _, off, size, _ = struct.unpack(">iIIII", data[8 + 20 * k:28 + 20 * k])
            yield CPU.get(cpu & 0xFFFFFFFF, hex(cpu)), bytearray(data[off:off + size])
    else:
        yield CPU.get(struct.unpack("<I", data[4:8])[0], "?"), bytearray(data)


def main(argv):
    flip = None
    if "--flip" in argv:
        k = argv.index("--flip")
        flip = argv[k + 1]
        del argv[k:k + 2]
    path, def_file, tbd = argv[1:4]
    minos = dict(a.split("=") for a in argv[4:])
    pd_names = {"_" + line.split()[0] for line in open(def_file)
                if line.strip() and not line.startswith((";", "LIBRARY", "EXPORTS"))}
    text = open(tbd).read()
    libsystem = {s.strip().strip("'") for group in re.findall(r"symbols:\s*\[([^\]]*)\]", text)
                 for s in group.split(",")}
    failed = 0
    seen = []
    for arch, b in slices(open(path, "rb").read()):
        seen.append(arch)
        if arch not in minos:
            print(f"FAIL: a slice for {arch}, which is not expected")
            failed += 1
            continue
        ok, bad, text_off = check_slice(b, arch, pd_names, libsystem, minos[arch])
        for line in ok:
            print("ok: " + line)
        for line in bad:
            print("FAIL: " + line)
        failed += len(bad)
        if arch == flip:
            b[text_off + 100] ^= 0x01
            _, bad, _ = check_slice(b, arch, pd_names, libsystem, minos[arch])
            hit = [line for line in bad if "code signature" in line]
            print(("ok: " if hit else "FAIL: ") + f"{arch}: with one code byte flipped (file offset {text_off + 100}) " +
                  ("the signature check fails: " + hit[0] if hit else "the signature check still passes"))
            failed += not hit
    if sorted(seen) != sorted(minos):
        print(f"FAIL: slices {seen}, expected {sorted(minos)}")
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
