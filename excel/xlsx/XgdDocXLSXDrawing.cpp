/*
 * Keeps a sheet's drawing as an XML tree together with the parts it refers to, so that drawings
 * can be written back without being understood in full. Loading reads the tree, collects the
 * related parts recursively and then removes anchors whose parts could not be kept. Adding a
 * picture extends the same tree and part list. Saving runs the other way round: the parts are
 * written first, because only then are their new relationship ids known, and the tree is adjusted
 * to those ids and written last. Images directly below the drawing live in the graphics store and
 * are held here by index, while other internal parts carry their own bytes.
 */
#include "excel/xlsx/XgdDocXLSXDrawing.h"

#include <algorithm>
#include <map>

#include "excel/xlsx/package/XLSBookOPC.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr int32_t kWarnSkipped = 6107;

// The transitional and the strict form of the namespace. Both are recognised when reading; the
// first is used for declarations added here.
const char* const kRelNamespaces[] = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                      "http://purl.oclc.org/ooxml/officeDocument/relationships"};

// The part's type as its package gave it, else the default of the package's set.
std::string ContentTypeOf(const TOPCContainer& package, const std::string& fullName) {
    if (std::string type = package.ReadContentType(fullName); !type.empty()) return type;
    const TOPC_ContentTypes& types = package.ContentTypes;
    // The default is looked up by the extension without its dot. A name without a dot, or with an
    // unlisted extension, gives an empty type.
    const std::size_t dot = fullName.rfind('.');
    const int32_t i = dot == std::string::npos ? -1 : types.FindDefault(fullName.substr(dot + 1));
    return i < 0 ? std::string() : types.GetItems(i)->ContentType;
}

// The target that reaches fullName from a part in folder (both inside the package).
std::string RelativeTarget(const std::string& folder, const std::string& fullName) {
    // From folder xl/drawings to xl/media/image1.png one leading folder is shared, so the result
    // is ../media/image1.png. Empty pieces are dropped, so leading or trailing slashes make no
    // difference.
    std::vector<std::string> from, to;
    auto split = [](const std::string& text, std::vector<std::string>& parts) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t slash = text.find('/', start);
            const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!part.empty()) parts.push_back(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    };
    split(folder, from);
    split(fullName, to);
    // The last piece of the target is never counted as shared, so the file name is still there
    // when both lie in the same folder.
    std::size_t same = 0;
    while (same < from.size() && same + 1 < to.size() && from[same] == to[same]) ++same;
    std::string target;
    for (std::size_t i = same; i < from.size(); ++i) target += "../";
    for (std::size_t i = same; i < to.size(); ++i) target += (i > same ? "/" : "") + to[i];
    return target;
}

// The prefixes that the tree binds to the relationships namespace.
void RelPrefixes(const TXgdDOMNode& node, std::vector<std::string>& prefixes) {
    for (int32_t i = 0; i < node.Attributes.GetCount(); ++i) {
        const TXgdDOMAttribute& a = node.Attributes.GetItems(i);
        if (a.Name.rfind("xmlns:", 0) != 0) continue;
        for (const char* ns : kRelNamespaces) {
            // Cutting six characters removes "xmlns:", so xmlns:r is stored as "r:". With the
            // colon included, a prefix r cannot match an attribute such as rel:id.
            if (a.Value == ns) prefixes.push_back(a.Name.substr(6) + ":");
        }
    }
    // The whole tree is searched, since a prefix may be declared on an inner element and not on
    // the root.
    for (int32_t i = 0; i < node.GetCount(); ++i) RelPrefixes(*node.GetItems(i), prefixes);
}

// Whether the subtree names, under a relationships prefix, an id that is not among the kept ones.
bool NamesLostId(const TXgdDOMNode& node, const std::vector<std::string>& prefixes,
                 const std::vector<std::string>& kept) {
    for (int32_t i = 0; i < node.Attributes.GetCount(); ++i) {
        const TXgdDOMAttribute& a = node.Attributes.GetItems(i);
        // An empty value names no relationship, and namespace declarations are not references, so
        // neither can count as lost.
        if (a.Value.empty() || a.Name.rfind("xmlns", 0) == 0) continue;
        const bool rel = std::any_of(prefixes.begin(), prefixes.end(),
                                     [&](const std::string& p) { return a.Name.rfind(p, 0) == 0; });
        if (rel && std::find(kept.begin(), kept.end(), a.Value) == kept.end()) return true;
    }
    for (int32_t i = 0; i < node.GetCount(); ++i) {
        if (NamesLostId(*node.GetItems(i), prefixes, kept)) return true;
    }
    return false;
}

// Each value is looked up once in the map of old to new ids. Ids that change places, rId1 to rId2
// and rId2 to rId1, therefore come out right, which replacing one id after another would not
// ensure.
void RenameIds(TXgdDOMNode& node, const std::vector<std::string>& prefixes,
               const std::map<std::string, std::string>& ids) {
    for (int32_t i = 0; i < node.Attributes.GetCount(); ++i) {
        TXgdDOMAttribute& a = node.Attributes.GetItems(i);
        const bool rel = std::any_of(prefixes.begin(), prefixes.end(),
                                     [&](const std::string& p) { return a.Name.rfind(p, 0) == 0; });
        if (!rel) continue;
        if (const auto it = ids.find(a.Value); it != ids.end()) a.Value = it->second;
    }
    for (int32_t i = 0; i < node.GetCount(); ++i) RenameIds(*node.GetItems(i), prefixes, ids);
}

// The content type of an image by its extension; a package's defaults know only some.
std::string ImageContentType(const std::string& type) {
    // Expects the extension without a dot, in any case: PNG gives image/png through the last line.
    // The cases listed are those whose type is not simply the extension.
    const std::string t = UUtf8::AsciiLower(type);
    if (t.empty()) return "application/octet-stream";
    if (t == "jpg" || t == "jpeg") return "image/jpeg";
    if (t == "emf") return "image/x-emf";
    if (t == "wmf") return "image/x-wmf";
    if (t == "tif") return "image/tiff";
    if (t == "svg") return "image/svg+xml";
    return "image/" + t;
}

// Where a kept part is written. A drawing below a chart keeps its bytes under another name:
// the writer numbers the sheets' drawings afresh, and one of them could take its name.
std::string KeptName(const TXGDDocXLSXDrawing::TPart& part) {
    if (part.Link) return part.FullName;
    const std::string file = UFileUtil::ExtractFileName(part.FullName);
    // For example, drawing3.xml becomes keptdrawing3.xml in the same folder. The relationship
    // target is built from this name too, so it still reaches the part.
    if (UUtf8::AsciiLower(file).rfind("drawing", 0) != 0) return part.FullName;
    return UFileUtil::ExtractFilePath(part.FullName) + "kept" + file;
}

}  // namespace

void TXGDDocXLSXDrawing::Clear() {
    TXssDrawing::Clear();
    tree_.Reset();
    parts_.clear();
    renamed_.clear();
    loaded_ = false;
    kept_ = 0;
}

void TXGDDocXLSXDrawing::LoadFromStream(TStream& stream, TXssGraphicManager& graphics) {
    Clear();
    graphics_ = &graphics;
    tree_.Parse(stream);
    loaded_ = true;
    if (!tree_.IsEmpty()) {
        const TXgdDOMNode& root = *tree_.Root().GetItems(0);
        // The root's declarations are copied to RootNamespaces, where they can be changed before
        // SaveToStream puts them back on the root.
        for (int32_t i = 0; i < root.Attributes.GetCount(); ++i) {
            const TXgdDOMAttribute& a = root.Attributes.GetItems(i);
            if (a.Name == "xmlns" || a.Name.rfind("xmlns:", 0) == 0) RootNamespaces.AddNameValue(a.Name, a.Value);
        }
    }
    TOPC_XLSX* package = graphics.Package;
    TOPCItem* drawing = package ? package->CurrentDrawing() : nullptr;
    // Without a package there are no relationships to compare with, so the tree is kept as read
    // and no anchor is dropped.
    if (!drawing) return;
    readName_ = UUtf8::AsciiLower(drawing->GetFullName());
    // The path starts with the drawing itself, so a part that refers back to it is recognised as a
    // link and not read again as a child.
    std::vector<std::string> path{readName_};
    KeepChildren(*drawing, parts_, path, graphics, true);
    DropLostAnchors();
}

void TXGDDocXLSXDrawing::DropLostAnchors() {
    if (tree_.IsEmpty()) return;
    TXgdDOMNode& root = *tree_.Root().GetItems(0);
    std::vector<std::string> prefixes;
    RelPrefixes(root, prefixes);
    // With no declaration in the tree the usual prefix is assumed, so that ids are still checked.
    if (prefixes.empty()) prefixes.push_back("r:");
    std::vector<std::string> kept;
    // Only the ids directly below the drawing count; those further down belong to the
    // relationships of other parts.
    for (const auto& part : parts_) kept.push_back(part->Id);
    // An anchor whose picture, chart or other object was left out would name a relationship
    // that the written drawing lacks, which readers take for a damaged file.
    bool dropped = false;
    // Going backwards keeps the indexes of the anchors still to be checked valid after one is
    // taken out.
    for (int32_t i = root.GetCount() - 1; i >= 0; --i) {
        if (!NamesLostId(*root.GetItems(i), prefixes, kept)) continue;
        root.Extract(i);
        dropped = true;
    }
    // Nothing left to show: the sheet goes without a drawing.
    if (dropped && root.GetCount() == 0) {
        parts_.clear();
        loaded_ = false;
    }
}

// Collects the parts below item, depth first. The path holds only the ancestors of the current
// part, so a cycle is cut, while a part shared by two parents is kept under each of them. A part
// that is skipped here is missing from the kept ids, and at the top level DropLostAnchors then
// removes the anchors that name it.
void TXGDDocXLSXDrawing::KeepChildren(TOPCItem& item, std::vector<std::unique_ptr<TPart>>& into,
                                      std::vector<std::string>& path, TXssGraphicManager& graphics, bool top) {
    TOPC_XLSX& package = *graphics.Package;
    for (int32_t i = 0; i < item.Count(); ++i) {
        TOPCItem& child = *item.GetItems(i);
        auto part = std::make_unique<TPart>();
        part->Id = child.GetId();
        part->Type = child.Type;
        part->Target = child.GetTarget();
        part->External = !child.Internal;
        // An external relationship has only a target, so there are no bytes to read and no
        // children to follow.
        if (part->External) {
            into.push_back(std::move(part));
            continue;
        }
        part->FullName = child.GetFullName();
        // Only images directly below the drawing are taken from the graphics store. Those further
        // down, such as the picture fill of a chart, are kept as bytes like other parts.
        if (top && child.Type == TOPC_XLSX::R_image) {
            // The reader put the image into the graphics store under this target.
            for (std::size_t n = 0; n < graphics.Images.size(); ++n) {
                if (graphics.Images[n].Target == part->Target) part->Image = static_cast<int32_t>(n);
            }
            // An image that the store does not hold is left out.
            if (part->Image >= 0) into.push_back(std::move(part));
            continue;
        }
        // Part names are compared in lower case, because package part names do not depend on case.
        const std::string key = UUtf8::AsciiLower(part->FullName);
        if (std::find(path.begin(), path.end(), key) != path.end()) {
            // A relationship back up the tree: kept as a relationship, its bytes are those above.
            part->Link = true;
            into.push_back(std::move(part));
            continue;
        }
        // The counter runs over the whole tree below the drawing and not per level. Parts that
        // then fail to open count as well.
        if (++kept_ > MaxParts) {
            // The warning is given only for the first part over the limit, not for each one after
            // it.
            if (kept_ == MaxParts + 1 && graphics.Errors)
                graphics.Errors->Warning("more than " + std::to_string(MaxParts) + " parts below a drawing", kWarnSkipped);
            continue;
        }
        try {
            std::unique_ptr<TStream> bytes = package.OpenItemStream(child);
            part->Bytes = ReadRemaining(*bytes, TOPCContainer::MaxPartInMemory);
        } catch (const Exception& e) {
            // A part the package lacks leaves the drawing readable; it is not written back.
            if (graphics.Errors) graphics.Errors->Warning(part->FullName + ": " + e.what(), kWarnSkipped);
            continue;
        }
        part->ContentType = ContentTypeOf(package, part->FullName);
        // The part is on the path only while its own children are read; leaving it there would
        // turn a sibling's reference to it into a link.
        path.push_back(key);
        KeepChildren(child, part->Children, path, graphics, false);
        path.pop_back();
        into.push_back(std::move(part));
    }
}

// Adds the image to the graphics store, a relationship to the part list and an anchor to the tree,
// all joined by one new id. It works on a loaded drawing as well as on an empty one, for which the
// root is created first.
void TXGDDocXLSXDrawing::AddPicture(const std::string& name, const std::string& type,
                                    const std::vector<std::uint8_t>& bytes, const TPlace& place,
                                    TXssGraphicManager& graphics) {
    graphics_ = &graphics;
    if (tree_.IsEmpty()) {
        TXgdDOMNode* root = tree_.Root().AddChild("xdr:wsDr");
        root->AddAttribute("xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
        root->AddAttribute("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main");
        root->AddAttribute("xmlns:r", kRelNamespaces[0]);
    }
    TXgdDOMNode& root = *tree_.Root().GetItems(0);
    // A loaded drawing may bind the namespace to another prefix or only further down, but the
    // picture below is written with r:embed and needs this one.
    if (root.Attributes.Find("xmlns:r") == nullptr) root.AddAttribute("xmlns:r", kRelNamespaces[0]);
    std::string id;
    // The search starts after the number of parts and goes on until an id is free. With rId1 and
    // rId3 present it tries rId3, finds it taken and uses rId4.
    for (std::size_t n = parts_.size() + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (std::none_of(parts_.begin(), parts_.end(), [&](const auto& p) { return p->Id == id; })) break;
    }
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    auto part = std::make_unique<TPart>();
    part->Id = id;
    part->Type = TOPC_XLSX::R_image;
    // The target serves to identify the image in the store. The path that is written is worked out
    // on saving from the image's name there.
    part->Target = "../media/" + name;
    part->Image = graphics.Add(stream, type, part->Target, "", id);
    parts_.push_back(std::move(part));

    // The children are added in the order the format prescribes for an anchor: from, to, the
    // picture and the client data.
    TXgdDOMNode* anchor = root.AddChild("xdr:twoCellAnchor");
    anchor->AddAttribute("editAs", "oneCell");
    const auto corner = [&](const char* tag, int32_t col, int32_t colOff, int32_t row, int32_t rowOff) {
        TXgdDOMNode* node = anchor->AddChild(tag);
        node->AddChild("xdr:col")->Text = std::to_string(col);
        node->AddChild("xdr:colOff")->Text = std::to_string(colOff);
        node->AddChild("xdr:row")->Text = std::to_string(row);
        node->AddChild("xdr:rowOff")->Text = std::to_string(rowOff);
    };
    corner("xdr:from", place.FromCol, place.FromColOff, place.FromRow, place.FromRowOff);
    corner("xdr:to", place.ToCol, place.ToColOff, place.ToRow, place.ToRowOff);
    TXgdDOMNode* pic = anchor->AddChild("xdr:pic");
    TXgdDOMNode* nv = pic->AddChild("xdr:nvPicPr");
    TXgdDOMNode* props = nv->AddChild("xdr:cNvPr");
    // The anchor is already in the root here, so the first picture of a new drawing gets 2.
    props->AddAttribute("id", std::to_string(root.GetCount() + 1));
    const std::size_t dot = name.rfind('.');
    // Drops the extension: logo.png is shown as logo. Without a dot the position is npos, and the
    // whole name is used.
    props->AddAttribute("name", name.substr(0, dot));
    nv->AddChild("xdr:cNvPicPr")->AddChild("a:picLocks")->AddAttribute("noChangeAspect", "1");
    TXgdDOMNode* fill = pic->AddChild("xdr:blipFill");
    fill->AddChild("a:blip")->AddAttribute("r:embed", id);
    fill->AddChild("a:stretch")->AddChild("a:fillRect");
    TXgdDOMNode* shape = pic->AddChild("xdr:spPr");
    TXgdDOMNode* geometry = shape->AddChild("a:prstGeom");
    geometry->AddAttribute("prst", "rect");
    geometry->AddChild("a:avLst");
    anchor->AddChild("xdr:clientData");
    // A drawing that was empty or had lost its anchors counts as present again.
    loaded_ = true;
}

// Part must already exist in the package, since the children are attached to it. They are written
// even if the tree is empty, in which case nothing goes to the stream.
void TXGDDocXLSXDrawing::SaveToStream(TStream& stream, TOPC_XLSX& package, TOPCItem& part) {
    renamed_.clear();
    // Links back to the drawing need its new name, so the part is known to WriteChildren for the
    // length of this call only.
    writing_ = &part;
    WriteChildren(package, part, parts_, true);
    writing_ = nullptr;
    if (tree_.IsEmpty()) return;
    TXgdDOMNode& root = *tree_.Root().GetItems(0);
    // The declarations asked for replace those of the same name.
    for (int32_t i = 0; i < RootNamespaces.GetCount(); ++i) {
        // An entry is text of the form name="value". It is split at the first equals sign, because
        // the value may contain others, and the quotes are removed before it is stored.
        std::string item = RootNamespaces.GetItems(i);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (TXgdDOMAttribute* a = root.Attributes.Find(name)) {
            a->Value = value;
        } else {
            root.AddAttribute(name, value);
        }
    }
    std::map<std::string, std::string> ids;
    for (const auto& [from, to] : renamed_) {
        // Ids that stayed the same are left out, so an unchanged drawing skips the walk through
        // the tree.
        if (from != to) ids[from] = to;
    }
    if (!ids.empty()) {
        std::vector<std::string> prefixes;
        RelPrefixes(root, prefixes);
        if (prefixes.empty()) prefixes.push_back("r:");
        RenameIds(root, prefixes, ids);
        // The tree keeps the ids of this save; the parts keep theirs for the next one.
        for (auto& part : parts_) {
            // Once the tree has been renamed, the parts take the same ids, so that a second save
            // again starts from ids that match.
            if (const auto it = ids.find(part->Id); it != ids.end()) part->Id = it->second;
        }
    }
    tree_.SaveToStream(stream);
}

// Writes the parts below parent and then, recursively, their children. Each entry adds a
// relationship, but content is written only if the package does not have the part yet, so a part
// or image that is used twice is stored once.
void TXGDDocXLSXDrawing::WriteChildren(TOPC_XLSX& package, TOPCItem& parent,
                                       const std::vector<std::unique_ptr<TPart>>& parts, bool top) {
    for (const auto& part : parts) {
        TOPCItem* item = nullptr;
        if (part->External) {
            // The id the package assigns here may differ from the one read; at the top level it
            // reaches the tree through renamed_. There is no content to write, so the item is
            // marked closed at once.
            item = package.AddExternalItem(parent, part->Type, part->Target);
            item->SetClosed();
        } else if (part->Image >= 0) {
            if (!graphics_ || part->Image >= static_cast<int32_t>(graphics_->Images.size())) continue;
            TXssGraphicManager::TImage& image = graphics_->Images[static_cast<std::size_t>(part->Image)];
            // The target below is built from the image's name, so an image without one goes
            // through BeforeWrite first.
            if (image.Name.empty()) graphics_->BeforeWrite();
            item = package.AddItem(parent, TOPC_XLSX::R_image,
                                   RelativeTarget(parent.GetPath(), "xl/media/" + image.Name + (image.Type.empty() ? "" : "." + image.Type)),
                                   ImageContentType(image.Type), part->Id);
            if (!package.HasPart(item->GetFullName())) {
                TMemoryStream bytes;
                if (!image.Bytes.empty()) bytes.WriteBuffer(image.Bytes.data(), static_cast<int64_t>(image.Bytes.size()));
                bytes.SetPosition(0);
                package.WriteItem(*item, bytes);
            }
            package.CloseItem(*item);
        } else {
            // A link back to the drawing itself names the drawing part being written.
            const std::string name = part->Link && UUtf8::AsciiLower(part->FullName) == readName_ && writing_
                                         ? writing_->GetFullName()
                                         : KeptName(*part);
            // The target is made relative to the parent as it is named in the new package. The old
            // id is passed along because the parent's own bytes may refer to it.
            item = package.AddItem(parent, part->Type, RelativeTarget(parent.GetPath(), name), part->ContentType,
                                   part->Id);
            if (!part->Link && !package.HasPart(item->GetFullName())) {
                TMemoryStream bytes;
                if (!part->Bytes.empty()) bytes.WriteBuffer(part->Bytes.data(), static_cast<int64_t>(part->Bytes.size()));
                bytes.SetPosition(0);
                package.WriteItem(*item, bytes);
            }
            if (item->OpenMode != 0) package.CloseItem(*item);
            // Stopping at links is what ends the recursion when parts refer to each other in a
            // circle.
            if (!part->Link) WriteChildren(package, *item, part->Children, false);
        }
        // Only ids directly below the drawing are recorded, because only the drawing's tree is
        // rewritten; deeper parts go out with the bytes they were read with.
        if (top) renamed_.emplace_back(part->Id, item->GetId());
    }
}

}  // namespace qm
