#!/usr/bin/python3
"""Zips the literal parts under a folder into an .xlsx package: zip_parts.py FOLDER OUT.

Every file below FOLDER becomes a member named by its path relative to FOLDER, deflated;
"[Content_Types].xml" goes first, as packages put it.
"""
import os
import sys
import zipfile


def main(folder, out):
    names = []
    for root, _, files in os.walk(folder):
        for f in files:
            names.append(os.path.relpath(os.path.join(root, f), folder))
    names.sort(key=lambda n: (n != "[Content_Types].xml", n))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for n in names:
            z.write(os.path.join(folder, n), n)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
