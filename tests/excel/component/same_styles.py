#!/usr/bin/python3
"""Compares the styles of two .xlsx workbooks as openpyxl reads them:

    same_styles.py BEFORE AFTER

Every cell of every sheet of BEFORE must have, in AFTER, the same font, fill, border, number format,
alignment and protection; a fill's or a border's colour that BEFORE leaves out must be left out
in AFTER too.
Prints each difference and the number of styled cells compared; exits 1 on any difference."""
import sys

import openpyxl


SIDES = ("left", "right", "top", "bottom", "diagonal", "vertical", "horizontal")


def shown(value):
    # The parameters as openpyxl shows them: its style objects of two workbooks never compare equal.
    return " ".join(repr(value).split())


def font(f):
    # An attribute left out and one written with its default mean the same.
    return [f.name, f.sz, f.charset, f.family, f.scheme, f.u, f.vertAlign or "baseline", shown(f.color)] + [
        bool(getattr(f, flag)) for flag in ("b", "i", "strike", "outline", "shadow", "condense", "extend")]


def fill(f):
    if f.fill_type is None:
        return None
    return [type(f).__name__, f.fill_type] + [shown(getattr(f, c)) for c in ("fgColor", "bgColor")]


def border(b):
    def side(name):
        s = getattr(b, name)
        return (s.style, shown(s.color)) if s is not None else (None, shown(None))
    return [bool(b.diagonalUp), bool(b.diagonalDown)] + [side(n) for n in SIDES]


def alignment(a):
    return [a.horizontal or "general", a.vertical or "bottom", a.textRotation, bool(a.wrapText), bool(a.shrinkToFit),
            a.indent, a.relativeIndent, bool(a.justifyLastLine), a.readingOrder]


def style(cell, what):
    value = getattr(cell, what)
    if what == "font":
        return font(value)
    if what == "fill":
        return fill(value)
    if what == "border":
        return border(value)
    if what == "alignment":
        return alignment(value)
    if what == "protection":
        return [value.locked, value.hidden]
    return value


def main(before_path, after_path):
    before = openpyxl.load_workbook(before_path)
    after = openpyxl.load_workbook(after_path)
    differences, styled = [], 0
    for sheet in before.worksheets:
        if sheet.title not in after.sheetnames:
            differences.append("sheet %s missing" % sheet.title)
            continue
        target = after[sheet.title]
        for row in sheet.iter_rows():
            for cell in row:
                other = target[cell.coordinate]
                if cell.has_style:
                    styled += 1
                for what in ("font", "fill", "border", "number_format", "alignment", "protection"):
                    was, now = style(cell, what), style(other, what)
                    if was != now:
                        differences.append("%s!%s %s: %s, then %s" % (sheet.title, cell.coordinate, what, was, now))
    for d in differences[:20]:
        print(d)
    print("%d styled cells, %d differences" % (styled, len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
