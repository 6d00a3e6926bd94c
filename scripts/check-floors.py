#!/usr/bin/python3
"""Keeps the floor plan of the code true: every #include points down.

The folders below are listed from the ground floor up. A file may include
headers of its own folder and of folders listed before it, never of a folder
listed after it; engine code (a folder that is not UI) never includes a UI
folder. Tests, benchmarks and fuzzers are the roof: they may include anything,
and nothing below includes them.

With --targets (floor-targets.txt of a build folder: one line per
library, its name, folder and the targets it links) it also checks that each library links
exactly the libraries whose headers its folder includes.

Usage: check-floors.py [--root DIR] [--targets FILE]
       check-floors.py --self-test
Exit code 0 when the plan holds, 1 with one line per fault otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Ground floor first.
FLOORS = [
    # Stand-ins for the platform that need nothing of ours: the atomic file write first, which
    # the settings store and the foundation share.
    "platform/file",
    "platform/registry",
    "platform/http",
    "platform/ssh",
    "platform/ui",
    # Subsystem 1, on those stand-ins.
    "foundation",
    "foundation/web",
    "foundation/ui",
    # Stand-ins built on the foundation's values, strings and files.
    "services/dac",
    "services/dac/sqlite",
    "services/dac/oracle",
    "services/scheduler",
    "services/cfb",
    # The document parsers and the workbook engine below the program's Excel side: the engine's
    # streams, the .xlsx package, the model, the .xls format, the .xlsx parts, reader and writer,
    # and the book that loads and saves through both formats.
    "documents/xml",
    "documents/xmlurl",
    "documents/json",
    "excel/base",
    "excel/xlsx/package",
    "excel/model",
    "excel/xls",
    "excel/xlsx/spreadsheetml",
    "excel/xlsx",
    "excel/book",
    # Subsystems 2, 3, 6 and 10, each on the ones before.
    "database",
    "database/ui",
    "session",
    "session/ui",
    "formats",
    "formats/ui",
    "excel/component",
    "excel/component/ui",
    # Subsystem 5 and the entry point.
    "app",
    "app/ui",
    "app/main",
]

# Folders whose code uses Qt; engine folders never include them.
UI_FOLDERS = {f for f in FLOORS if f.endswith("/ui")}

# The program's entry points: the launcher and the engine's entry use no Qt;
# the window's entry, in a module of its own, installs the window.
ENTRY_POINTS = {"app/main"}

# Top folders of our own code: an include that starts with one of them is ours.
OWN_TOPS = {"platform", "foundation", "services", "documents", "excel", "database", "session", "formats", "app",
            "tests", "bench", "fuzz"}

# Top folders read as rooms, ground floor first: none includes a top folder after it.
TOP_FLOORS = ["platform", "foundation", "services", "documents", "database", "session", "formats",
              "excel", "app"]

# The roof: code that exercises the floors below.
ROOF = ("tests/", "bench/", "fuzz/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def floor_of(folder):
    """Index of the longest listed folder that is folder or holds it; None when none does."""
    best, best_len = None, -1
    for index, listed in enumerate(FLOORS):
        if (folder == listed or folder.startswith(listed + "/")) and len(listed) > best_len:
            best, best_len = index, len(listed)
    return best


def top_floor_of(folder):
    top = folder.split("/")[0]
    return TOP_FLOORS.index(top) if top in TOP_FLOORS else -1


def is_ui(folder):
    return any(folder == ui or folder.startswith(ui + "/") for ui in UI_FOLDERS)


def scan(root):
    """Yields (file, folder, line number, included folder) for every include of ours."""
    for top in sorted(OWN_TOPS):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            folder = os.path.relpath(dirpath, root).replace(os.sep, "/")
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        included = m.group(1)
                        if included.split("/")[0] not in OWN_TOPS:
                            continue
                        yield (f"{folder}/{name}", folder, number,
                               included.rsplit("/", 1)[0])


def check_includes(root):
    faults = []
    uses = {}  # library folder -> folders of ours it includes
    for file, folder, number, target in scan(root):
        where = f"{file}:{number}"
        if target == folder or (folder + "/").startswith(ROOF):
            continue
        if (target + "/").startswith(ROOF):
            faults.append(f"{where}: includes {target}, which is test or benchmark code")
            continue
        own, other = floor_of(folder), floor_of(target)
        if own is None:
            faults.append(f"{where}: {folder} stands on no floor; list it in scripts/check-floors.py")
            continue
        if other is None:
            faults.append(f"{where}: includes {target}, which stands on no floor")
            continue
        if is_ui(target) and not is_ui(folder) and folder not in ENTRY_POINTS:
            faults.append(f"{where}: engine code includes {target}, which is UI code")
        elif other > own:
            faults.append(f"{where}: includes {target}, a floor above {folder}")
        elif top_floor_of(target) > top_floor_of(folder):
            faults.append(f"{where}: includes {target}, whose top folder stands above {folder}")
        uses.setdefault(folder, set()).add(target)
    return faults, uses


def check_targets(targets_file, uses):
    """Each library links exactly the libraries whose folders it includes."""
    faults = []
    folders = {}  # target -> folder
    links = {}    # target -> linked targets
    with open(targets_file, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 2:
                continue
            name, folder = parts[0], parts[1]
            folders[name] = folder
            links[name] = set(parts[2].split()) if len(parts) > 2 else set()
    target_of = {folder: name for name, folder in folders.items()}
    for name, folder in sorted(folders.items()):
        needed = set()
        for used in uses.get(folder, ()):
            # A folder without a library of its own (an entry point) belongs to its parent.
            owner = used
            while owner and owner not in target_of:
                owner = owner.rpartition("/")[0]
            if owner and target_of[owner] != name:
                needed.add(target_of[owner])
        linked = {lib for lib in links[name] if lib in folders}
        for lib in sorted(needed - linked):
            faults.append(f"{name} ({folder}): includes headers of {lib} but does not link it")
        for lib in sorted(linked - needed):
            faults.append(f"{name} ({folder}): links {lib} but includes none of its headers")
    return faults


def run(root, targets_file):
    faults, uses = check_includes(root)
    if targets_file:
        faults += check_targets(targets_file, uses)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def self_test():
    """The check passes on a small sound tree and fails on each planted fault."""
    script = os.path.abspath(__file__)

    def tree(files, targets=None):
        root = tempfile.mkdtemp(prefix="qm_floors_")
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        args = [sys.executable, script, "--root", root]
        if targets is not None:
            with open(os.path.join(root, "targets.txt"), "w", encoding="utf-8") as f:
                f.write(targets)
            args += ["--targets", os.path.join(root, "targets.txt")]
        result = subprocess.run(args, capture_output=True, text=True)
        shutil.rmtree(root)
        return result.returncode, result.stdout

    sound = {
        "foundation/A.h": '#pragma once\n#include "platform/registry/R.h"\n#include <string>\n',
        "platform/registry/R.h": "#pragma once\n",
        "database/B.cpp": '#include "database/B.h"\n#include "foundation/A.h"\n',
        "database/B.h": "#pragma once\n",
        "session/ui/C.cpp": '#include "database/B.h"\n#include "platform/ui/W.h"\n',
        "tests/database/BTest.cpp": '#include "database/B.h"\n#include "tests/main/QmTestHome.h"\n',
    }
    links = ("qm_platform_registry\tplatform/registry\t\n"
             "qm_foundation\tfoundation\tqm_platform_registry PkgConfig::PCRE2\n"
             "qm_database\tdatabase\tqm_foundation\n")
    cases = [
        ("sound tree", {}, links, 0, ""),
        ("upward include", {"foundation/D.cpp": '#include "database/B.h"\n'}, None, 1,
         "foundation/D.cpp:1: includes database, a floor above foundation"),
        ("engine includes UI", {"formats/E.cpp": '#include "session/ui/C.h"\n'}, None, 1,
         "engine code includes session/ui"),
        ("tests may reach anything", {"tests/foundation/FTest.cpp": '#include "session/ui/S.h"\n'},
         None, 0, ""),
        ("second line", {"session/K.cpp": '#include "session/K.h"\n#include "formats/F.h"\n'}, None,
         1, "session/K.cpp:2: includes formats, a floor above session"),
        ("library includes a test", {"database/G.cpp": '#include "tests/main/QmTestHome.h"\n'}, None,
         1, "which is test or benchmark code"),
        ("folder on no floor", {"gadgets/H.cpp": '#include "foundation/A.h"\n'}, None, 0, ""),
        ("stand-in on the foundation", {"services/dac/D.cpp": '#include "foundation/A.h"\n'},
         None, 0, ""),
        ("foundation on a stand-in above it", {"foundation/E.cpp": '#include "services/dac/D.h"\n'},
         None, 1, "foundation/E.cpp:1: includes services/dac, a floor above foundation"),
        ("missing link", {}, links.replace("qm_database\tdatabase\tqm_foundation",
                                           "qm_database\tdatabase\t"), 1,
         "qm_database (database): includes headers of qm_foundation but does not link it"),
        ("extra link", {}, links.replace("qm_database\tdatabase\tqm_foundation",
                                         "qm_database\tdatabase\tqm_foundation qm_platform_registry"),
         1, "qm_database (database): links qm_platform_registry but includes none of its headers"),
    ]
    failed = 0
    for name, extra, targets, expected_code, expected_text in cases:
        code, out = tree({**sound, **extra}, targets)
        if code != expected_code or expected_text not in out:
            print(f"self-test '{name}': exit {code}, output:\n{out}")
            failed += 1
    # Only our own top folders are checked, so an unknown top folder is left alone (case above);
    # a new subfolder of ours that is on no floor is a fault.
    code, out = tree({**sound, "database/extra/I.cpp": '#include "foundation/A.h"\n',
                      "excel/unlisted/J.cpp": '#include "foundation/A.h"\n'})
    if code != 1 or "excel/unlisted stands on no floor" not in out:
        print(f"self-test 'subfolder on no floor': exit {code}, output:\n{out}")
        failed += 1
    print("self-test: " + ("ok" if not failed else f"{failed} case(s) failed"))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--targets")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    return run(os.path.abspath(args.root), args.targets)


if __name__ == "__main__":
    sys.exit(main())
