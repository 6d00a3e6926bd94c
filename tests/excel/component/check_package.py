#!/usr/bin/python3
"""Checks the relationships of a package: check_package.py PACKAGE.

Prints one line per relationship id used inside a part ("<part> <attribute> <id> -> <target>"),
in document order, and one "MISSING ..." line for every internal relationship whose target is
not in the package or for an id that no relationship of the part has. The standard library's
zipfile and XML parser are the independent readers here.
"""
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def rels_name(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def main(path):
    z = zipfile.ZipFile(path)
    names = set(z.namelist())
    for part in sorted(names):
        rels = rels_name(part)
        if rels not in names:
            continue
        targets = {}
        for r in ET.fromstring(z.read(rels)).iter(PKG + "Relationship"):
            target = r.get("Target")
            external = r.get("TargetMode") == "External"
            full = target if external else posixpath.normpath(posixpath.join(posixpath.dirname(part), target))
            targets[r.get("Id")] = full
            if not external and full.lstrip("/") not in names:
                print("MISSING %s -> %s" % (part, full))
        if not part.endswith(".xml"):
            continue
        for element in ET.fromstring(z.read(part)).iter():
            for key, value in element.attrib.items():
                if key.startswith("{%s}" % REL):
                    attribute = key.split("}")[1]
                    if value in targets:
                        print("%s %s %s -> %s" % (part, attribute, value, targets[value]))
                    else:
                        print("MISSING %s %s %s" % (part, attribute, value))


if __name__ == "__main__":
    main(sys.argv[1])
