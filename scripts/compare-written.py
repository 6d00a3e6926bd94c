#!/usr/bin/python3
"""Compares two folders of written workbooks member by member (tests/excel/component/
WrittenAgainDumpTest.cpp makes them):

    compare-written.py BEFORE AFTER [IGNORED FILE NAME]...

A package's members are compared by their bytes, a .xls file and an error text whole. Left aside:
the ZIP headers and the times in docProps/core.xml, which say when the file was written, and the
files named last (an encrypted workbook is written with a new random salt each time). Prints
each difference; exits 1 on any."""
import os
import re
import sys
import zipfile

TIMES = re.compile(rb"(<dcterms:(created|modified)[^>]*>)[^<]*")


def members(path):
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            found = {n: z.read(n) for n in z.namelist()}
        if "docProps/core.xml" in found:
            found["docProps/core.xml"] = TIMES.sub(rb"\1", found["docProps/core.xml"])
        return found
    with open(path, "rb") as f:
        return {"": f.read()}


def main(before, after, ignored):
    names = sorted((set(os.listdir(before)) | set(os.listdir(after))) - set(ignored))
    differences = 0
    for name in names:
        a, b = os.path.join(before, name), os.path.join(after, name)
        if not os.path.exists(a) or not os.path.exists(b):
            print("only in %s: %s" % (before if os.path.exists(a) else after, name))
            differences += 1
            continue
        ma, mb = members(a), members(b)
        for member in sorted(set(ma) | set(mb)):
            if ma.get(member) != mb.get(member):
                print("differs: %s %s" % (name, member))
                differences += 1
    print("%d files, %d differences" % (len(names), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
