#!/usr/bin/env python3
"""Every file or folder of the project that a tracked file names exists.

Two kinds of names are read in every tracked text file: a path from the
project's root into one of its tracked top folders (scripts/..., docs/...,
tests/..., help/..., web/..., as a command or a comment names it), and in a
Markdown file the target of a link, taken from the file's own folder. A
name counts as there when a tracked file or folder has it, or when it is a
pattern (*, ?) that some tracked file matches. Names of what a build or a
run makes are left alone: a path inside another one (build/tests/...,
${PROJECT_SOURCE_DIR}/tests/...) is not one of the project's own names.

Usage: tests/names_exist.py   (exit 1 with each missing name and where it is)
"""
import fnmatch
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
try:
    listing = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True,
                             capture_output=True).stdout.decode()
except (OSError, subprocess.CalledProcessError):
    print('names_exist: not a git work tree, nothing to check')
    sys.exit(77)
files = [f for f in listing.split('\0') if f and os.path.isfile(os.path.join(root, f))]
known = set(files)
for f in files:
    parts = f.split('/')
    known.update('/'.join(parts[:i]) for i in range(1, len(parts)))
# (src/ aside: Pd's and libpd's sources have a src/ of their own, which the
# docs name too)
tops = sorted({f.split('/')[0] for f in files if '/' in f and not f.startswith('.')} - {'src'})

# A name: a top folder at the start of a word (not inside another path, a
# variable or a URL), then name characters; a trailing stop, colon or
# bracket belongs to the sentence.
name_chars = r"[A-Za-z0-9_.~*?+-]"
path_name = re.compile(r"(?<![A-Za-z0-9_.~/$}{@-])((?:" + "|".join(map(re.escape, tops))
                       + r")/(?:" + name_chars + r"+/?)*)")
md_link = re.compile(r"\]\(([^)\s#]+)(?:#[^)]*)?\)")


# Debian's build stages each binary package in a folder of debian named
# after it (and in tmp there): made by the build, never tracked.
staged = {'tmp'}
if os.path.isfile(os.path.join(root, 'debian', 'control')):
    with open(os.path.join(root, 'debian', 'control'), encoding='utf-8') as control:
        staged.update(m.group(1) for m in re.finditer(r'(?m)^Package:\s*(\S+)', control.read()))


def there(name):
    name = name.rstrip('/')
    if name.split('/')[:1] == ['debian'] and name.split('/')[1:2] and name.split('/')[1] in staged:
        return True
    if any(c in name for c in '*?'):
        return any(fnmatch.fnmatchcase(f, name) or fnmatch.fnmatchcase(f, name + '/*') for f in files)
    return name in known


missing = []
checked = 0
for f in files:
    try:
        with open(os.path.join(root, f), encoding='utf-8') as text:
            lines = text.read().splitlines()
    except (UnicodeDecodeError, OSError):
        continue  # not text
    for number, line in enumerate(lines, 1):
        for m in path_name.finditer(line):
            name = m.group(1).rstrip('.:,;')
            checked += 1
            if not there(name):
                missing.append(f'{f}:{number}: {name}')
        if f.endswith('.md'):
            for m in md_link.finditer(re.sub(r'`[^`]*`', '', line)):
                target = m.group(1)
                if re.match(r'^[a-z]+:', target) or target.startswith('/'):
                    continue
                name = os.path.normpath(os.path.join(os.path.dirname(f), target))
                checked += 1
                if not there(name):
                    missing.append(f'{f}:{number}: link {target}')

for m in missing:
    print(f'missing: {m}')
if missing:
    print(f'FAIL: {len(missing)} names of files or folders that the project does not have')
    sys.exit(1)
print(f'ok: the {checked} names of project files and links in the {len(files)} tracked files are there')
