#!/usr/bin/python3
"""Writes the SpreadsheetML element classes from the tables (see tables/README.md).

    generate.py <output folder> <table file>...

Writes xgdParseXLSX.h and xgdParseXLSX.cpp, and xgdModelCopies.inc, the list of the classes the
workbook model copies (for its test). The output depends on the tables alone, so a second run
gives the same bytes.
"""
import os
import re
import sys

KEYWORDS = {
    "and", "or", "not", "xor", "operator", "default", "int", "long", "short", "char", "float",
    "double", "bool", "class", "new", "delete", "this", "true", "false", "auto", "case", "switch",
    "for", "while", "do", "if", "else", "return", "const", "static", "struct", "union", "enum",
    "template", "typename", "private", "public", "protected", "virtual", "void", "register",
    "signed", "unsigned", "goto", "break", "continue", "extern", "inline", "namespace", "using",
    "try", "catch", "throw", "friend", "mutable", "explicit", "export", "volatile", "typedef",
    "sizeof", "asm", "bitand", "bitor", "compl", "not_eq", "or_eq", "and_eq", "xor_eq",
}
HOOKS = {
    "CountContent": "int32_t CountContent() override;",
    "ChildForTag": "TXGDBase* ChildForTag(qm::TXGDReader& reader) override;",
    "ReadAttributes": "void ReadAttributes(const TXgdXMLAttributeList& attributes) override;",
    "ChildClosed": "void ChildClosed() override;",
    "WriteAttributes": "void WriteAttributes(TXgdWriteXML& writer) override;",
    "WriteChildren": "void WriteChildren(TXgdWriteXML& writer) override;",
    "Clear": "void Clear() override;",
    "Reset": "void Reset(bool read) override;",
    "Preset": "void Preset() override;",
}
ATTR_KINDS = {
    "str": "String", "int": "Integer", "dbl": "Double", "bool": "Boolean", "tbool": "LooseBoolean",
    "enum": "Enumeration", "hex": "Hex", "list": "List",
}
CHILD_KINDS = {"one": "Single", "many": "List", "text": "Text", "texts": "Texts", "stream": "Stream"}
CHILD_OPTIONS = {
    "reset": "coReset", "always": "coAlways", "full": "coFull", "space": "coSpace",
    "itemattrs": "coItemAttrs", "plusone": "coPlusOne", "countevent": "coCountEvent",
    "countone": "coCountOne", "clearafter": "coClearAfter", "noclear": "coNoClear",
    "skipempty": "coSkipEmpty", "probe": "coProbe",
}
CLASS_OPTIONS = {"minone": "ocMinOne", "content": "ocContent"}


class TableError(Exception):
    pass


def ident(name):
    name = name.replace(":", "_")
    return name + "_" if name in KEYWORDS else name


def enum_constant(prefix, text):
    return prefix + text[:1].upper() + text[1:]


class Enum:
    def __init__(self, name, prefix, values):
        self.name, self.prefix, self.values = name, prefix, values


class Copy:
    """How one field reaches the model: model=, via=, unset= and cell of a table line."""

    def __init__(self):
        self.model, self.via, self.unset, self.cell = None, None, None, False

    def take(self, w):
        if w.startswith("model="):
            self.model = w[6:]
        elif w.startswith("via="):
            self.via = w[4:]
        elif w.startswith("unset="):
            self.unset = int(w[6:])
        elif w == "cell":
            self.cell = True
        else:
            return False
        return True

    def used(self):
        return self.model is not None or self.via is not None or self.unset is not None or self.cell


class Attr:
    def __init__(self, name, kind, enum, default, rule, width, unknown, member, absent, copy):
        self.name, self.kind, self.enum, self.default = name, kind, enum, default
        self.rule, self.width, self.unknown, self.member = rule, width, unknown, member
        self.absent, self.copy = absent, copy


class Child:
    def __init__(self, tag, kind, cls, member, event, options, copy):
        self.tag, self.kind, self.cls, self.member = tag, kind, cls, member
        self.event, self.options, self.copy = event, options, copy


class Class:
    def __init__(self, name, options):
        self.name, self.options = name, options
        self.attrs, self.children, self.hooks = [], [], []
        self.copy = None  # the model type it is copied to and from

    @property
    def cpp(self):
        return "TCT_" + self.name


def parse(files):
    enums, classes, roots, lists, copies = {}, {}, [], [], []
    current = None
    for path in files:
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                where = "%s:%d" % (os.path.basename(path), number)
                line = raw.split("#", 1)[0].rstrip()
                if not line.strip():
                    continue
                words = line.split()
                try:
                    if not line[0].isspace():
                        current = None
                        if words[0] == "enum":
                            enums[words[1]] = Enum(words[1], words[2], words[3:])
                        elif words[0] == "class":
                            if words[1] in classes:
                                raise TableError("class %s twice" % words[1])
                            current = classes[words[1]] = Class(words[1], words[2:])
                        elif words[0] == "root":
                            holder = "ROOT"
                            for w in words[3:]:
                                if w.startswith("holder="):
                                    holder = w[7:]
                                else:
                                    raise TableError("unexpected " + w)
                            roots.append((words[1], words[2], holder))
                        elif words[0] == "list":
                            lists.append(words[1])
                        elif words[0] == "copy":
                            copies.append((words[1], words[2], where))
                            if len(words) != 3:
                                raise TableError("copy <Class> <model type>")
                        else:
                            raise TableError("unknown statement " + words[0])
                    elif current is None:
                        raise TableError("member outside a class")
                    elif words[0].startswith("@"):
                        current.attrs.append(parse_attr(words))
                    elif words[0].startswith(">"):
                        current.children.append(parse_child(words))
                    elif words[0] == "hook":
                        for hook in words[1:]:
                            if hook not in HOOKS:
                                raise TableError("unknown hook " + hook)
                            current.hooks.append(hook)
                    else:
                        raise TableError("unknown line")
                except (TableError, IndexError, ValueError) as e:
                    raise TableError("%s: %s" % (where, e))
    for name, model, where in copies:
        if name not in classes:
            raise TableError("%s: copy of unknown class %s" % (where, name))
        if classes[name].copy is not None:
            raise TableError("%s: class %s copied twice" % (where, name))
        classes[name].copy = model
    return enums, classes, roots, lists


def parse_attr(words):
    name = words[0][1:]
    kind = words[1]
    enum = None
    if kind.startswith("enum:"):
        kind, enum = "enum", kind[5:]
    if kind not in ATTR_KINDS:
        raise TableError("unknown attribute kind " + kind)
    default, rule, width, unknown, member, absent = None, "Differs", 0, None, ident(name), None
    copy = Copy()
    for w in words[2:]:
        if copy.take(w):
            continue
        if w == "with":
            rule = "WithAttributes"
        elif w == "req":
            rule = "Required"
        elif re.fullmatch(r"w\d+", w):
            width = int(w[1:])
        elif w.startswith("unknown="):
            unknown = w[8:]
        elif w.startswith("member="):
            member = w[7:]
        elif w.startswith("absent="):
            absent = int(w[7:])
        elif default is None:
            default = w
        else:
            raise TableError("unexpected " + w)
    if absent is not None and kind != "int":
        raise TableError("absent= is for integers")
    if copy.cell and kind != "str":
        raise TableError("cell is for texts")
    if copy.unset is not None and kind != "enum":
        raise TableError("unset= is for enumerations")
    return Attr(name, kind, enum, default, rule, width, unknown, member, absent, copy)


def parse_child(words):
    tag = words[0][1:]
    kind = words[1]
    if kind not in CHILD_KINDS:
        raise TableError("unknown child kind " + kind)
    cls, member, event, options, copy = None, ident(tag), None, [], Copy()
    for w in words[2:]:
        if copy.take(w):
            continue
        if w.startswith("member="):
            member = w[7:]
        elif w.startswith("event="):
            event = w[6:]
        elif w.startswith("opt="):
            options = w[4:].split(",")
            for o in options:
                if o not in CHILD_OPTIONS:
                    raise TableError("unknown child option " + o)
        elif cls is None:
            cls = w
        else:
            raise TableError("unexpected " + w)
    if kind in ("one", "many", "stream") and cls is None:
        raise TableError("child %s needs a class" % tag)
    if kind == "stream" and event is None:
        raise TableError("stream %s needs an event name" % tag)
    if copy.used() and kind not in ("text", "one"):
        raise TableError("a copy is for texts and single children")
    if copy.cell:
        raise TableError("cell is for attributes")
    return Child(tag, kind, cls, member, event, options, copy)


def check(enums, classes, roots, lists):
    seen = {}
    for e in enums.values():
        if len(e.values) > 254:
            raise TableError("enumeration %s too long" % e.name)
        for v in e.values:
            c = enum_constant(e.prefix, v).lower()
            if c in seen:
                raise TableError("enumeration value %s of %s and %s" % (c, e.name, seen[c]))
            seen[c] = e.name
    for c in classes.values():
        members = set()
        for a in c.attrs:
            if a.kind == "enum":
                if a.enum not in enums:
                    raise TableError("%s.%s: unknown enumeration %s" % (c.name, a.name, a.enum))
                values = enums[a.enum].values
                if a.default not in (None, "-") and a.default not in values:
                    raise TableError("%s.%s: default %s is no value" % (c.name, a.name, a.default))
                if a.unknown is not None and a.unknown not in values:
                    raise TableError("%s.%s: unknown=%s is no value" % (c.name, a.name, a.unknown))
            if a.member in members:
                raise TableError("%s: member %s twice" % (c.name, a.member))
            members.add(a.member)
        for ch in c.children:
            if ch.cls is not None and ch.cls not in classes:
                raise TableError("%s.%s: unknown class %s" % (c.name, ch.tag, ch.cls))
            names = [ch.member]
            if ch.kind == "stream":
                names += ["OnRead" + ch.event, "OnWrite" + ch.event]
            for n in names:
                if n in members:
                    raise TableError("%s: member %s twice" % (c.name, n))
                members.add(n)
        if c.copy is None and (any(a.copy.used() for a in c.attrs) or any(ch.copy.used() for ch in c.children)):
            raise TableError("%s: model=, via=, unset= or cell in a class that is not copied" % c.name)
        for ch in c.children:
            if ch.kind == "one" and ch.copy.used():
                held = classes[ch.cls]
                if ch.copy.model == "-":
                    raise TableError("%s.%s: a single child is copied or not named" % (c.name, ch.tag))
                if [a.name for a in held.attrs] != ["val"]:
                    raise TableError("%s.%s: a copied child has one attribute, val" % (c.name, ch.tag))
                if ch.copy.unset is not None and held.attrs[0].kind != "enum":
                    raise TableError("%s.%s: unset= is for enumerations" % (c.name, ch.tag))
        if "content" in c.options and "Text" in members:
            raise TableError("%s: member Text twice" % c.name)
        tags = [ch.tag for ch in c.children]
        if len(set(tags)) != len(tags):
            raise TableError("%s: a tag twice" % c.name)
        names = [a.name for a in c.attrs]
        if len(set(names)) != len(names):
            raise TableError("%s: an attribute twice" % c.name)
    for tag, cls, _ in roots:
        if cls not in classes:
            raise TableError("root %s: unknown class %s" % (tag, cls))
    for name in lists:
        if name not in classes:
            raise TableError("list of unknown class %s" % name)


def ordered(classes):
    """Classes in table order, each after the classes it holds."""
    out, state = [], {}

    def visit(name, path):
        if state.get(name) == "done":
            return
        if state.get(name) == "busy":
            raise TableError("classes hold each other: " + " -> ".join(path + [name]))
        state[name] = "busy"
        for ch in classes[name].children:
            if ch.cls is not None:
                visit(ch.cls, path + [name])
        state[name] = "done"
        out.append(classes[name])

    for name in classes:
        visit(name, [])
    return out


def cpp_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def default_value(a, enums):
    """(C++ initializer of the member, IntDefault, DoubleDefault)."""
    d = a.default
    if a.kind == "str":
        if d not in (None, '""'):
            raise TableError("%s: text defaults are empty" % a.name)
        return None, 0, 0.0
    if a.kind == "list":
        return None, 0, 0.0
    if a.kind == "int":
        v = int(d) if d is not None else 0
        if not -2**31 <= v < 2**31:
            raise TableError("%s: default out of range" % a.name)
        return str(v), v, 0.0
    if a.kind == "dbl":
        v = (float.fromhex(d) if d.startswith("0x") else float(d)) if d is not None else 0.0
        return repr(v), 0, v
    if a.kind in ("bool", "tbool"):
        v = {"true": 1, "false": 0, None: 0}[d]
        return "true" if v else "false", v, 0.0
    if a.kind == "hex":
        v = int(d) if d is not None else 0
        return str(v), v, 0.0
    if a.kind == "enum":
        v = 255 if d in (None, "-") else enums[a.enum].values.index(d)
        return str(v), v, 0.0
    raise TableError(a.kind)


def member_type(a):
    return {
        "str": "std::string", "int": "int32_t", "dbl": "double", "bool": "bool", "tbool": "bool",
        "hex": "int64_t", "list": "TStringXgdList",
    }.get(a.kind) or "TXgdEnum<T%s>" % a.enum


def dispatch(fname, names):
    """A function from a name to its index: a switch on the length, then on a byte that tells
    the names of that length apart, then one compare."""
    lines = ["int32_t %s(std::string_view n) {" % fname]
    if not names:
        lines += ["    (void)n;", "    return -1;", "}"]
        return lines
    by_len = {}
    for i, n in enumerate(names):
        by_len.setdefault(len(n.encode()), []).append((n, i))
    lines.append("    switch (n.size()) {")
    for length in sorted(by_len):
        group = by_len[length]
        lines.append("        case %d:" % length)
        if len(group) == 1:
            n, i = group[0]
            lines.append("            return n == %s ? %d : -1;" % (cpp_string(n), i))
            continue
        pos = None
        for p in range(length):
            if len({n.encode()[p] for n, _ in group}) == len(group):
                pos = p
                break
        if pos is None:
            for n, i in group:
                lines.append("            if (n == %s) return %d;" % (cpp_string(n), i))
            lines.append("            return -1;")
            continue
        lines.append("            switch (n[%d]) {" % pos)
        for n, i in sorted(group, key=lambda g: g[0].encode()[pos]):
            lines.append("                case '%s': return n == %s ? %d : -1;" % (n[pos], cpp_string(n), i))
            pass
        lines.append("                default: return -1;")
        lines.append("            }")
    lines.append("        default: return -1;")
    lines.append("    }")
    lines.append("}")
    return lines


def generate(enums, classes, roots, lists):
    order = ordered(classes)
    h, c = [], []
    h += [
        "// Generated by excel/xlsx/spreadsheetml/generate.py from excel/xlsx/spreadsheetml/tables: do not edit.",
        "#pragma once",
        "#include <cstdint>",
        "#include <functional>",
        "#include <string>",
        "",
        '#include "excel/xlsx/spreadsheetml/XgdXlsxBase.h"',
        "",
        "namespace qm::xlsx {",
        "",
        "// ---- enumerations ----",
        "",
    ]
    for e in enums.values():
        consts = ", ".join(enum_constant(e.prefix, v) for v in e.values)
        h.append("enum T%s : uint8_t { %s };" % (e.name, consts))
        h.append("constexpr uint8_t XgdEnumCount(T%s) { return %d; }" % (e.name, len(e.values)))
        h.append("extern const TXgdEnumDesc k%s;" % e.name)
        h.append("")
    h.append("// ---- element classes ----")
    h.append("")
    for cl in order:
        h += class_declaration(cl, classes, enums)
    used_lists = set(lists)
    for cl in order:
        for ch in cl.children:
            if ch.kind == "many":
                used_lists.add(ch.cls)
    holders = {}
    for tag, cls, holder in roots:
        holders.setdefault(holder, []).append((tag, cls))
    for holder, members in holders.items():
        h += root_declaration(holder, members)
    copied = [cl for cl in order if cl.copy is not None]
    if copied:
        h += [
            "// ---- copies between the elements and the workbook model ----",
            "// Each attribute (and text child) goes to the model's field of its name; the component",
            "// gives XgdCopy for the model's own kinds of field. What the tables leave out (model=-)",
            "// the component copies by hand.",
            "",
        ]
        for cl in copied:
            h += copy_functions(cl)
    h += ["}  // namespace qm::xlsx", ""]

    c += [
        "// Generated by excel/xlsx/spreadsheetml/generate.py from excel/xlsx/spreadsheetml/tables: do not edit.",
        '#include "excel/xlsx/spreadsheetml/xgdParseXLSX.h"',
        "",
        "#include <memory>",
        "",
        "namespace qm::xlsx {",
        "",
    ]
    for e in enums.values():
        texts = ", ".join(cpp_string(v) for v in e.values)
        c.append("static constexpr std::string_view Texts_%s[] = {%s};" % (e.name, texts))
        c.append("const TXgdEnumDesc k%s = {%s, Texts_%s, %d};" % (e.name, cpp_string(e.name), e.name, len(e.values)))
    c.append("")
    c.append("namespace {")
    c.append("")
    for cl in order:
        c += class_tables(cl, enums)
    for holder, members in holders.items():
        c += root_tables(holder, members)
    c.append("}  // namespace")
    c.append("")
    for cl in order:
        c += class_definition(cl)
    for holder, members in holders.items():
        c += holder_definition(holder, members)
    c.append("std::span<const TXgdClassDesc* const> XgdAllClasses() {")
    c.append("    static const TXgdClassDesc* const all[] = {")
    for cl in order:
        c.append("        &%s::Desc," % cl.cpp)
    c.append("    };")
    c.append("    return all;")
    c.append("}")
    c.append("")
    c.append("}  // namespace qm::xlsx")
    c.append("")
    inc = [
        "// Generated by excel/xlsx/spreadsheetml/generate.py from excel/xlsx/spreadsheetml/tables: do not edit.",
        "// XGD_MODEL_COPY(element class, model type, what the copies leave out,",
        "//                single children copied by their value)",
    ]
    for cl in copied:
        left = [a.name for a in cl.attrs if a.copy.model == "-"] + [
            ch.tag for ch in cl.children if ch.kind == "text" and ch.copy.model == "-"]
        valued = [ch.tag for ch in cl.children if ch.kind == "one" and ch.copy.used()]
        inc.append("XGD_MODEL_COPY(%s, %s, %s, %s)" % (cl.cpp, cl.copy, cpp_string(" ".join(left)),
                                                      cpp_string(" ".join(valued))))
    inc.append("")
    return "\n".join(h), "\n".join(c), "\n".join(inc)


def model_access(spec):
    """(what reads the model's field, what writes it, the bit) of a model= text: a field, Name()
    for GetName() and SetName(), or <read>/<Setter>() apart; &<bit> copies one bit or set member.
    An empty field is the model object itself."""
    bit = None
    if "&" in spec:
        spec, bit = spec.split("&", 1)
    if "/" in spec:
        read, write = spec.split("/", 1)
    elif spec.endswith("()"):
        read, write = "Get" + spec, "Set" + spec
    else:
        read = write = spec
    if not write.endswith("()") and write != read:
        raise TableError("model=%s: a field of its own is read and written" % spec)
    return read, write, bit


def copy_lines(element, copy, member):
    """ToModel and ToElement lines of one field (element: its path in the element)."""
    read, write, bit = model_access(copy.model if copy.model is not None else member)
    fn = "XgdCopy" + (copy.via or "")
    extra = "" if copy.unset is None else ", %d" % copy.unset
    if copy.unset is not None:
        fn = "XgdCopyUnset"
    field = lambda side, path: side + ("." + path if path else "")
    # to the model
    if write.endswith("()"):
        setter = write[:-2]
        if bit is not None:
            put = "XgdCopyBit(s.%s, v, %s);" % (element, bit)
        else:
            put = "%s(s.%s, v%s);" % (fn, element, extra)
        to_model = "{ auto v = %s; %s %s(v); }" % (field("t", read), put, field("t", setter))
    elif bit is not None:
        to_model = "XgdCopyBit(s.%s, %s, %s);" % (element, field("t", write), bit)
    else:
        to_model = "%s(s.%s, %s%s);" % (fn, element, field("t", write), extra)
    # to the element
    source = field("s", read)
    if bit is not None:
        source = "XgdBit(%s, %s)" % (source, bit)
    if copy.cell:
        fn = "XgdCopyCell"
    to_element = "%s(%s, t.%s%s);" % (fn, source, element, extra)
    return to_model, to_element


def copy_functions(cl):
    """ToModel and ToElement of a copied class: one copy per attribute, text child and single child
    copied by its value."""
    fields = []
    for a in cl.attrs:
        if a.copy.model != "-":
            fields.append(copy_lines(a.member, a.copy, a.member))
    for ch in cl.children:
        if ch.kind == "text" and ch.copy.model != "-":
            fields.append(copy_lines(ch.member, ch.copy, ch.member))
        elif ch.kind == "one" and ch.copy.used():
            fields.append(copy_lines(ch.member + ".val", ch.copy, ch.member))
    out = ["template <typename TModel>", "void ToModel(const %s& s, TModel& t) {" % cl.cpp]
    out += ["    " + m for m, _ in fields]
    out += ["}", ""]
    out += ["template <typename TModel>", "void ToElement(const TModel& s, %s& t) {" % cl.cpp]
    out += ["    " + e for _, e in fields]
    out += ["}", ""]
    return out


def class_declaration(cl, classes, enums):
    out = ["class %s : public TXGDBase {" % cl.cpp, "public:"]
    out.append("    static const TXgdClassDesc Desc;")
    out.append("    explicit %s(TXGDDocBase* document);" % cl.cpp)
    out.append("")
    for a in cl.attrs:
        init, _, _ = default_value(a, enums)
        if init is None:
            out.append("    %s %s;" % (member_type(a), a.member))
        elif a.kind == "enum":
            out.append("    %s %s{%s};" % (member_type(a), a.member, init))
        else:
            out.append("    %s %s = %s;" % (member_type(a), a.member, init))
    for ch in cl.children:
        if ch.kind == "one":
            out.append("    TCT_%s %s;" % (ch.cls, ch.member))
        elif ch.kind == "many":
            out.append("    TCT_%sXgdList %s;" % (ch.cls, ch.member))
        elif ch.kind == "text":
            out.append("    std::string %s;" % ch.member)
        elif ch.kind == "texts":
            out.append("    TStringXgdList %s;" % ch.member)
        else:
            out.append("    TCT_%s %s;" % (ch.cls, ch.member))
            out.append("    std::function<void(TCT_%s&)> OnRead%s;" % (ch.cls, ch.event))
            if "probe" in ch.options:
                out.append("    // Asked once without an item: whether any follows.")
                out.append("    std::function<void(TCT_%s*, bool&)> OnWrite%s;" % (ch.cls, ch.event))
            else:
                out.append("    std::function<void(TCT_%s&, bool&)> OnWrite%s;" % (ch.cls, ch.event))
    if "content" in cl.options:
        out.append("    std::string Text;")
        out.append("    std::string* ContentField() override { return &Text; }")
    for hook in cl.hooks:
        out.append("    " + HOOKS[hook])
    out.append("};")
    out.append("using %sXgdList = TXGDList<%s>;" % (cl.cpp, cl.cpp))
    out.append("")
    return out


def class_tables(cl, enums):
    out = []
    out += dispatch("FindAttr_" + cl.name, [a.name for a in cl.attrs])
    out += dispatch("FindChild_" + cl.name, [ch.tag for ch in cl.children])
    if cl.attrs:
        out.append("const TXgdAttrDesc Attrs_%s[] = {" % cl.name)
        for a in cl.attrs:
            _, intdef, dbldef = default_value(a, enums)
            enum = "&k%s" % a.enum if a.enum else "nullptr"
            unknown = enums[a.enum].values.index(a.unknown) if a.unknown else 0
            absent = a.absent if a.absent is not None else intdef
            listdef = cpp_string(a.default) if a.kind == "list" and a.default else '""'
            out.append(
                "    {%s, TXgdAttrKind::%s, TXgdAttrRule::%s, %d, %s, %d, %dLL, %dLL, %r, %s,"
                % (cpp_string(a.name), ATTR_KINDS[a.kind], a.rule, a.width, enum, unknown, intdef, absent,
                   dbldef, listdef)
            )
            out.append("     [](TXGDBase& e) -> void* { return &static_cast<%s&>(e).%s; }}," % (cl.cpp, a.member))
        out.append("};")
    if cl.children:
        out.append("const TXgdChildDesc Children_%s[] = {" % cl.name)
        for ch in cl.children:
            opts = " | ".join(CHILD_OPTIONS[o] for o in ch.options) or "0"
            field = "[](TXGDBase& e) -> void* { return &static_cast<%s&>(e).%s; }" % (cl.cpp, ch.member)
            if ch.kind == "stream":
                fire_read = (
                    "[](TXGDBase& e) { auto& p = static_cast<%s&>(e); if (p.OnRead%s) p.OnRead%s(p.%s); }"
                    % (cl.cpp, ch.event, ch.event, ch.member)
                )
                if "probe" in ch.options:
                    item = "probe ? nullptr : &p.%s" % ch.member
                else:
                    item = "((void)probe, p.%s)" % ch.member
                fire_write = (
                    "[](TXGDBase& e, bool probe) -> int { auto& p = static_cast<%s&>(e); if (!p.OnWrite%s) return -1; "
                    "bool more = false; p.OnWrite%s(%s, more); return more ? 1 : 0; }"
                    % (cl.cpp, ch.event, ch.event, item)
                )
                has_write = (
                    "[](TXGDBase& e) -> bool { return static_cast<bool>(static_cast<%s&>(e).OnWrite%s); }"
                    % (cl.cpp, ch.event)
                )
            else:
                fire_read = fire_write = has_write = "nullptr"
            out.append(
                "    {%s, TXgdChildKind::%s, static_cast<uint16_t>(%s),"
                % (cpp_string(ch.tag), CHILD_KINDS[ch.kind], opts)
            )
            out.append("     %s," % field)
            out.append("     %s," % fire_read)
            out.append("     %s," % fire_write)
            out.append("     %s}," % has_write)
        out.append("};")
    out.append("")
    return out


def class_options(cl):
    opts = [CLASS_OPTIONS[o] for o in cl.options if o in CLASS_OPTIONS]
    if any(ch.kind == "stream" for ch in cl.children):
        opts.append("ocStream")
    return " | ".join(opts) or "0"


def holder_class(holder):
    return "T__ROOT__" if holder == "ROOT" else "T__ROOT_%s__" % holder


def definition(name, cpp, base, attrs, children, opts, members, body=()):
    out = [
        "const TXgdClassDesc %s::Desc = {%s, %s, %s, FindAttr_%s, FindChild_%s, static_cast<uint16_t>(%s),"
        % (cpp, cpp_string(cpp), attrs, children, name, name, opts),
        "    [](TXGDDocBase* d) -> std::unique_ptr<TXGDBase> { return std::make_unique<%s>(d); }};" % cpp,
        "",
    ]
    init = "".join(", %s(document)" % m for m in members)
    head = "%s::%s(TXGDDocBase* document) : %s(document, Desc)%s {" % (cpp, cpp, base, init)
    if body:
        out.append(head)
        out += ["    " + b for b in body]
        out.append("}")
    else:
        out.append(head + "}")
    out.append("")
    return out


def class_definition(cl):
    members = [ch.member for ch in cl.children if ch.kind in ("one", "many", "stream")]
    body = ["%s.SetDelimitedText(%s);" % (a.member, cpp_string(a.default))
            for a in cl.attrs if a.kind == "list" and a.default]
    return definition(cl.name, cl.cpp, "TXGDBase", "Attrs_%s" % cl.name if cl.attrs else "{}",
                      "Children_%s" % cl.name if cl.children else "{}", class_options(cl), members, body)


def holder_definition(holder, members):
    return definition(holder, holder_class(holder), "TXGDRootHolder", "{}", "Children_%s" % holder, "0",
                      [tag for tag, _ in members])


def root_declaration(holder, members):
    cpp = holder_class(holder)
    out = ["// The root elements of a kind of part, one of which a part's root tag selects."]
    out.append("class %s : public TXGDRootHolder {" % cpp)
    out.append("public:")
    out.append("    static const TXgdClassDesc Desc;")
    out.append("    explicit %s(TXGDDocBase* document);" % cpp)
    out.append("")
    for tag, cls in members:
        out.append("    TCT_%s %s;" % (cls, tag))
    out.append("};")
    out.append("")
    return out


def root_tables(holder, members):
    cpp = holder_class(holder)
    out = []
    out += dispatch("FindAttr_%s" % holder, [])
    out += dispatch("FindChild_%s" % holder, [tag for tag, _ in members])
    out.append("const TXgdChildDesc Children_%s[] = {" % holder)
    for tag, _ in members:
        out.append(
            "    {%s, TXgdChildKind::Single, 0, [](TXGDBase& e) -> void* { return &static_cast<%s&>(e).%s; },"
            " nullptr, nullptr, nullptr}," % (cpp_string(tag), cpp, tag)
        )
    out.append("};")
    out.append("")
    return out


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out_dir, files = argv[1], sorted(argv[2:], key=os.path.basename)
    try:
        enums, classes, roots, lists = parse(files)
        check(enums, classes, roots, lists)
        header, source, copies = generate(enums, classes, roots, lists)
    except TableError as e:
        sys.stderr.write("generate.py: %s\n" % e)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "xgdParseXLSX.h"), header)
    write(os.path.join(out_dir, "xgdParseXLSX.cpp"), source)
    write(os.path.join(out_dir, "xgdModelCopies.inc"), copies)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
