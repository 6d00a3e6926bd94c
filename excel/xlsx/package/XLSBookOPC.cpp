/*
 * Reads and writes an Office Open XML package, a ZIP archive whose parts form a tree through their
 * relationships. Opening loads the content types, then walks the relationships parts from the root
 * and adds an item for each link, while part contents are fetched later on request. Saving goes
 * the other way: items are added under a parent, their bytes go into the archive at once, and
 * closing adds the content types and relationships last. The workbook layer on top fixes the names
 * and types of spreadsheet parts and remembers the current workbook, sheet, drawing and table, so
 * a parent has to be opened or added before the parts below it.
 */
#include "excel/xlsx/package/XLSBookOPC.h"

#include <algorithm>

#include "excel/xlsx/package/xgdParseContentType.h"
#include "excel/xlsx/package/xgdParseOPC.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr const char* kContentTypesName = "[Content_Types].xml";
constexpr const char* kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";

// Returns a view into the caller's text, so that text must outlive the result. "/xl/" gives "xl",
// and text made only of slashes gives an empty view.
std::string_view StripSlashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// "." and ".." segments resolved; a ".." above the root stays in front.
std::string ResolveSegments(std::string_view name) {
    std::vector<std::string_view> segments;
    // Counts the ".." segments that had nothing left to take back. They are put in front of the
    // result so that IsInside can see that the name leaves the package.
    std::size_t above = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // "xl/worksheets/../drawings/drawing1.xml" pushes "xl" and "worksheets", drops
        // "worksheets" at the "..", and ends as "xl/drawings/drawing1.xml".
        if (segment == "..") {
            if (segments.empty())
                ++above;
            else
                segments.pop_back();
        } else if (segment != ".") {
            // An empty segment is kept like a normal one, so "a//b" comes back unchanged.
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < above; ++i) out += "../";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '/';
        out += segments[i];
    }
    return out;
}

// Relationship ids are looked up without regard to ASCII case: "rId1" and "RID1" are the same key.
// The spelling given is kept beside the child and is what GetId returns.
std::string IdKey(std::string_view id) {
    return UUtf8::AsciiLower(id);
}

}  // namespace

// ---- items ----

TOPCItem::TOPCItem(TOPCContainer* container, TOPCItem* parent)
    : Container(container), Parent(parent), Index(parent ? parent->Count() : -1) {}

// The id lives in the parent's list, not in the item, so Index has to stay equal to the item's
// position there. That holds because children are only appended or cleared all together.
std::string TOPCItem::GetId() const {
    if (!Parent) return {};
    return Parent->children_[static_cast<std::size_t>(Index)].first;
}

std::string TOPCItem::GetTarget() const {
    return Path.empty() ? FileName : Path + "/" + FileName;
}

// Walks up the parents and puts the folder of each in front, since a target is relative to the
// folder of the part that names it. For a drawing "../drawings/drawing1.xml" below the sheet
// "worksheets/sheet1.xml" below "xl/workbook.xml" the name grows to
// "xl/worksheets/../drawings/drawing1.xml" and resolves to "xl/drawings/drawing1.xml". The root
// has an empty FileName, which ends the loop.
std::string TOPCItem::GetFullName() const {
    std::string name(StripSlashes(FileName));
    for (const TOPCItem* item = this; item && !item->FileName.empty(); item = item->Parent) {
        const std::string_view path = StripSlashes(item->Path);
        if (!path.empty()) name = std::string(path) + "/" + name;
        // A path from the package root ends the walk.
        if (!item->Path.empty() && item->Path.front() == '/') break;
    }
    return ResolveSegments(name);
}

std::string TOPCItem::GetPath() const {
    return UFileUtil::ExtractFileDir(GetFullName());
}

// The relationships of "xl/worksheets/sheet1.xml" are in "xl/worksheets/_rels/sheet1.xml.rels".
// For the root both folder and file name are empty, which gives "/_rels/.rels", and the leading
// slash is cut off to match the archive's names.
std::string TOPCItem::GetRelsName() const {
    std::string name = GetPath() + "/_rels/" + FileName + ".rels";
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    return name;
}

// Tells whether the item names a part that the archive can hold under exactly that name. Reading
// relationships, opening streams and writing all depend on this check; external targets fail it at
// once.
bool TOPCItem::IsInside() const {
    if (!Internal) return false;
    for (const TOPCItem* item = this; item && item->Parent; item = item->Parent) {
        for (const std::string* s : {&item->Path, &item->FileName})
            if (s->find('\0') != std::string::npos || s->find('\\') != std::string::npos || s->rfind("//", 0) == 0)
                return false;
        // Stops at the same place as GetFullName, so just the pieces that go into the full name
        // are checked.
        if (!item->Path.empty() && item->Path.front() == '/') break;
    }
    // A name that still begins with ".." after resolving points above the package root.
    const std::string full = GetFullName();
    if (full.empty() || full == ".." || full.rfind("../", 0) == 0) return false;
    // A drive or a server share anywhere: the archive would store the part under another name.
    return TXLSZipArchive::PrepareName(full) == full;
}

// Internal must be set before this call, because it decides the form: an external target such as a
// web address stays whole in FileName, while an internal one is split into folder and file name
// for GetFullName.
void TOPCItem::SetTarget(std::string_view target) {
    if (!Internal) {
        Path.clear();
        FileName = target;
        return;
    }
    Path = UFileUtil::ExtractFileDir(target);
    FileName = UFileUtil::ExtractFileName(target);
}

// Starts one past the number of children and goes up until an id is free. With "rId1" and "rId3"
// present the count is 2, so "rId3" is tried first, found taken, and "rId4" is returned.
std::string TOPCItem::NextId() const {
    for (int64_t n = Count() + 1;; ++n) {
        std::string id = "rId" + std::to_string(n);
        if (!FindChildById(id)) return id;
    }
}

// The child took its Index from the parent's count when it was constructed, so no other child may
// be added between its construction and this call. The returned pointer stays valid while the list
// grows, because the list holds owning pointers and not the items themselves.
TOPCItem* TOPCItem::Append(std::string id, std::unique_ptr<TOPCItem> child) {
    // Must run before the child is added, while Count() is still its position. For a duplicate id
    // emplace keeps the first entry: the later child stays in the list but cannot be found by id.
    ids_.emplace(IdKey(id), Count());
    children_.emplace_back(std::move(id), std::move(child));
    return children_.back().second.get();
}

// A target that is already present gives back the existing child, whatever type and id were asked
// for, so one part gets one relationship per parent. Targets are compared as text, without
// resolving them. The wanted id is used if it is not empty and still free, otherwise a new one is
// made; callers should take the id from GetId.
TOPCItem* TOPCItem::AddChild(std::string_view type, std::string_view target, std::string_view id) {
    if (TOPCItem* existing = FindChildByTarget(target)) return existing;
    auto child = std::make_unique<TOPCItem>(Container, this);
    child->Type = type;
    child->SetTarget(target);
    // Mode 2 means open for writing, and CheckInside refuses any other mode. Mode 1 is open for
    // reading and 0 is closed.
    child->OpenMode = 2;
    return Append(!id.empty() && !FindChildById(id) ? std::string(id) : NextId(), std::move(child));
}

// Unlike AddChild this does not look for an equal target, so two links to the same address get a
// relationship each.
TOPCItem* TOPCItem::AddExternalChild(std::string_view type, std::string_view target) {
    auto child = std::make_unique<TOPCItem>(Container, this);
    child->Internal = 0;
    child->Type = type;
    child->SetTarget(target);
    child->OpenMode = 2;
    return Append(NextId(), std::move(child));
}

// Adds a relationship just as the file gives it: the id is neither replaced nor checked for
// duplicates, and the item is not opened.
TOPCItem* TOPCItem::AddRead(std::string_view id, std::string_view type, std::string_view target, bool internal) {
    auto child = std::make_unique<TOPCItem>(Container, this);
    child->Internal = internal ? 1 : 0;
    child->Type = type;
    child->SetTarget(target);
    return Append(std::string(id), std::move(child));
}

TOPCItem* TOPCItem::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return children_[static_cast<std::size_t>(index)].second.get();
}

TOPCItem* TOPCItem::FindChildById(std::string_view id) const {
    const auto it = ids_.find(IdKey(id));
    return it == ids_.end() ? nullptr : children_[static_cast<std::size_t>(it->second)].second.get();
}

TOPCItem* TOPCItem::FindChildByTarget(std::string_view target) const {
    for (const auto& [id, child] : children_)
        if (child->GetTarget() == target) return child.get();
    return nullptr;
}

// The result speaks of the whole list. With clear off, entries from an earlier call make it true
// even when nothing was found this time.
bool TOPCItem::FindChildrenOfType(std::string_view type, TOPCItemList& list, bool clear) const {
    if (clear) list.clear();
    for (const auto& [id, child] : children_)
        if (child->Type == type) list.push_back(child.get());
    return !list.empty();
}

// Returns null when there is none and raises when there is a second, for relationship types that
// may occur once below a parent.
TOPCItem* TOPCItem::FindSingleChildOfType(std::string_view type) const {
    TOPCItem* found = nullptr;
    for (const auto& [id, child] : children_) {
        if (child->Type != type) continue;
        if (found) throw Exception("OPC: only one item of type " + std::string(type) + " excpected");
        found = child.get();
    }
    return found;
}

// An unknown id gives an empty string, not an exception.
std::string TOPCItem::GetChildTarget(std::string_view id) const {
    const TOPCItem* child = FindChildById(id);
    return child ? child->GetTarget() : std::string();
}

// Marks the item and everything below it as read, which keeps the whole branch out of the unread
// items that CollectUnreadItems lists.
void TOPCItem::MarkUsedTree() {
    Used = true;
    for (auto& [id, child] : children_) child->MarkUsedTree();
}

// Destroys all items below this one, so any pointer to them held elsewhere is dangling afterwards.
// The item itself stays usable.
void TOPCItem::Clear() {
    Bytes.reset();
    children_.clear();
    ids_.clear();
}

// ---- content types ----

void TOPC_ContentTypes::AddDefault(std::string_view extension, std::string_view contentType) {
    // The first entry for an extension wins and later ones are dropped. The comparison is exact,
    // so "PNG" and "png" are two entries.
    if (FindDefault(extension) < 0)
        items_.push_back(std::make_unique<TOPC_ContentTypeDefault>(std::string(extension), std::string(contentType)));
}

void TOPC_ContentTypes::AddOverride(std::string_view partName, std::string_view contentType) {
    std::string name(partName);
    // Part names in the content types begin with a slash while GetFullName gives them without one.
    // Adding it here makes both forms end up as the same entry.
    if (name.empty() || name.front() != '/') name.insert(0, "/");
    if (FindOverride(name) < 0)
        items_.push_back(std::make_unique<TOPC_ContentTypeOverride>(std::move(name), std::string(contentType)));
}

// The index counts in the common list of defaults and overrides, so it fits GetItems but is not a
// position among the defaults alone.
int32_t TOPC_ContentTypes::FindDefault(std::string_view extension) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (auto* d = dynamic_cast<const TOPC_ContentTypeDefault*>(items_[i].get()); d && d->Extension == extension)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TOPC_ContentTypes::FindOverride(std::string_view partName) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (auto* o = dynamic_cast<const TOPC_ContentTypeOverride*>(items_[i].get()); o && o->PartName == partName)
            return static_cast<int32_t>(i);
    return -1;
}

// Throws away every entry, overrides included, and starts over from one of two sets.
// WorkbookDefaults must therefore be set before: the workbook set has "vml" and "bin" but no
// "bmp", the other one has "bmp" and lacks those two.
void TOPC_ContentTypes::AddDefaults() {
    items_.clear();
    struct TDefault {
        const char* extension;
        const char* contentType;
        bool workbook, other;
    };
    static const TDefault kDefaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml", true, true},
        {"xml", "application/xml", true, true},
        {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing", true, false},
        {"bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", true, false},
        {"jpeg", "image/jpeg", true, true},
        {"png", "image/png", true, true},
        {"bmp", "image/bmp", false, true},
        {"wmf", "image/x-wmf", true, true},
        {"emf", "image/x-emf", true, true},
    };
    for (const TDefault& d : kDefaults)
        if (WorkbookDefaults ? d.workbook : d.other) AddDefault(d.extension, d.contentType);
}

TOPC_ContentType* TOPC_ContentTypes::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- the container ----

TOPCContainer::TOPCContainer() : root_(std::make_unique<TOPCItem>(this, nullptr)) {
    root_->Type = TOPCItem::RootType;
}

TOPCContainer::~TOPCContainer() = default;

// The root item object survives, so references to it stay valid, while everything below it is
// destroyed.
void TOPCContainer::Reset() {
    root_->Clear();
    ContentTypes.Reset();
    readDefaults_.clear();
}

// Returns null for a part that is not in the archive. The size is checked before anything is read,
// so an oversized part raises instead of being loaded.
std::unique_ptr<TStream> TOPCContainer::OpenWholePart(std::string_view name) {
    if (zip_->IndexOf(name) < 0) return nullptr;
    std::unique_ptr<TStream> stream = zip_->OpenFileStream(name);
    if (stream->GetSize() > MaxPartInMemory)
        throw Exception("Package part \"" + std::string(name) + "\" is larger than 256 MiB");
    return stream;
}

// On success the archive stays open, because OpenItemStream takes the parts from it later. The
// relationships are read at once, the contents of the other parts are not.
void TOPCContainer::OpenRead(TStream& stream) {
    if (state_ != 0) throw Exception("OPC is allready open");
    zip_ = std::make_unique<TXLSZipArchiveIntfXLS>();
    Reset();
    state_ = 1;
    try {
        zip_->OpenRead(stream);
        std::unique_ptr<TStream> types = OpenWholePart(kContentTypesName);
        if (!types) types = zip_->OpenFileStream(kContentTypesName);  // raises "Can not find file ..."
        TXGDDocContentType doc;
        doc.LoadFromStream(*types);
        const auto& t = doc.GetTypes();
        for (int32_t i = 0; i < t.Defaults.Count(); ++i) {
            ContentTypes.AddDefault(t.Defaults.Items(i)->Extension, t.Defaults.Items(i)->ContentType);
            // Kept apart from ContentTypes, where AddDefault drops an extension that already has
            // an entry. This list has the package's own defaults with lower case extensions, which
            // ReadContentType needs.
            readDefaults_.emplace_back(UUtf8::AsciiLower(t.Defaults.Items(i)->Extension),
                                       t.Defaults.Items(i)->ContentType);
        }
        for (int32_t i = 0; i < t.Overrides.Count(); ++i)
            ContentTypes.AddOverride(t.Overrides.Items(i)->PartName, t.Overrides.Items(i)->ContentType);
        std::vector<std::string> path;
        int parts = 0;
        ReadRelationships(*root_, 0, path, parts);
    } catch (...) {
        // Back to closed, so that the same container can open another package after a failure.
        state_ = 0;
        zip_->Close();
        throw;
    }
}

// Adds the relationships of one part as children and then does the same for each internal child. A
// part without a relationships part is simply a leaf. The root is exempt from the inside check
// because its own name is empty.
void TOPCContainer::ReadRelationships(TOPCItem& item, int depth, std::vector<std::string>& path, int& parts) {
    if (item.Parent && !item.IsInside()) return;
    std::unique_ptr<TStream> rels = OpenWholePart(item.GetRelsName());
    if (!rels) return;
    // The counter is shared by the whole walk, so this limits the package as a whole, not one
    // branch. Since a part reached by several routes is read once for each, links that fan out
    // could otherwise multiply without end.
    if (++parts > MaxRelationshipParts) throw Exception("Too many relationships parts in OPC");
    // Only children from this index on were added here and are entered below.
    const int32_t first = item.Count();
    {
        TXGDDocOPC doc;
        doc.LoadFromStream(*rels);
        const auto& list = doc.GetRelationships().Relationships;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const auto* r = list.Items(i);
            item.AddRead(r->Id, r->Type, r->Target, r->TargetMode != xgdParseOPC::sttmExternal);
        }
    }
    // Released before going deeper, so that the streams of all levels are not open at the same
    // time.
    rels.reset();
    // The walk starts at depth 0. At depth MaxDepth - 1 the relationships are still added as
    // children, but those children are not entered.
    if (depth + 1 >= MaxDepth) return;
    for (int32_t i = first; i < item.Count(); ++i) {
        TOPCItem& child = *item.GetItems(i);
        if (!child.Internal) continue;
        // A part already on the way down from the root is not entered again.
        const std::string key = UUtf8::AsciiLower(child.GetFullName());
        // The path holds the names between the root and this item, not all names seen so far. A
        // part reached by two separate branches is therefore read in both, while one that leads
        // back to itself gets an item without children at the second meeting, which ends the loop.
        if (std::find(path.begin(), path.end(), key) != path.end()) continue;
        path.push_back(key);
        ReadRelationships(child, depth + 1, path, parts);
        path.pop_back();
    }
}

// Leaves the item tree as it is: whatever hangs below the root at Close is written as
// relationships.
void TOPCContainer::OpenWrite(TStream& stream) {
    zip_ = std::make_unique<TXLSZipArchiveIntfXLS>();
    state_ = 2;
    zip_->OpenWrite(stream);
}

// Gives up a write. With the state back at 0 a later Close adds nothing to the archive.
void TOPCContainer::Abandon() {
    if (zip_) zip_->Abandon();
    state_ = 0;
}

// Content types and relationships are known in full only once every part has been added, which is
// why they are written here. Parts added after this have no entry in either.
void TOPCContainer::Close() {
    if (state_ == 2) {
        // Cleared before the writing, so that a second Close after an exception does not try to
        // write the same parts again.
        state_ = 0;
        WriteContentTypes();
        WriteRelationships(*root_);
        zip_->Close();
    }
    state_ = 0;
}

// Sorts the mixed list into the two groups the document keeps, defaults and overrides; the order
// within each group stays the same.
void TOPCContainer::WriteContentTypes() {
    TXGDDocContentType doc;
    doc.Root.RootAttributes.AddNameValue("xmlns", kContentTypesNamespace);
    auto& types = doc.GetTypes();
    for (int32_t i = 0; i < ContentTypes.Count(); ++i) {
        TOPC_ContentType* entry = ContentTypes.GetItems(i);
        if (auto* d = dynamic_cast<TOPC_ContentTypeDefault*>(entry)) {
            auto* e = types.Defaults.Add();
            e->Extension = d->Extension;
            e->ContentType = d->ContentType;
        } else if (auto* o = dynamic_cast<TOPC_ContentTypeOverride*>(entry)) {
            auto* e = types.Overrides.Add();
            e->PartName = o->PartName;
            e->ContentType = o->ContentType;
        }
    }
    TMemoryStream bytes;
    doc.SaveToStream(bytes);
    zip_->AddFile(kContentTypesName, bytes);
}

// Writes one relationships part for each item that has children, going down the tree. Items
// without children get none.
void TOPCContainer::WriteRelationships(TOPCItem& item) {
    if (item.Count() > 0) {
        TXGDDocOPC doc;
        if (!RelationshipsNamespace.empty()) doc.Root.RootAttributes.AddNameValue("xmlns", RelationshipsNamespace);
        for (int32_t i = 0; i < item.Count(); ++i) {
            const TOPCItem& child = *item.GetItems(i);
            auto* r = doc.GetRelationships().Relationships.Add();
            r->Id = child.GetId();
            r->Type = child.Type;
            // The mode is set just for external targets; for internal ones the document's default
            // is left in place.
            if (child.Internal != 1) r->TargetMode = xgdParseOPC::sttmExternal;
            r->Target = child.GetTarget();
        }
        TMemoryStream bytes;
        doc.SaveToStream(bytes);
        zip_->AddFile(item.GetRelsName(), bytes);
    }
    for (int32_t i = 0; i < item.Count(); ++i) WriteRelationships(*item.GetItems(i));
}

TOPCItem* TOPCContainer::AddItem(TOPCItem& parent, std::string_view type, std::string_view target,
                                 std::string_view contentType, std::string_view id) {
    TOPCItem* item = parent.AddChild(type, target, id);
    item->OpenMode = 2;
    // An override is registered under the full name, so the item must already hang below its
    // parent. An empty content type means that the default for the extension applies, as for
    // images, VML drawings and printer settings.
    if (!contentType.empty()) ContentTypes.AddOverride(item->GetFullName(), contentType);
    return item;
}

TOPCItem* TOPCContainer::AddExternalItem(TOPCItem& parent, std::string_view type, std::string_view target) {
    TOPCItem* item = parent.AddExternalChild(type, target);
    item->OpenMode = 2;
    return item;
}

// An unknown id gives null, but an id that belongs to another relationship type raises. The item
// found is left open for reading, and the caller has to close it.
TOPCItem* TOPCContainer::FindItem(TOPCItem& parent, std::string_view type, std::string_view id) {
    TOPCItem* item = parent.FindChildById(id);
    if (!item) return nullptr;
    if (item->Type != type) throw Exception("OPC Item is not of excpected type \"" + std::string(type) + "\"");
    item->OpenMode = 1;
    return item;
}

TOPCItem* TOPCContainer::FindSingleItem(TOPCItem& parent, std::string_view type) {
    TOPCItem* item = parent.FindSingleChildOfType(type);
    if (item) item->OpenMode = 1;
    return item;
}

// Works on the archive directly and does not look at the item's open mode.
std::unique_ptr<TStream> TOPCContainer::OpenItemStream(TOPCItem& item) {
    const std::string name = item.GetFullName();
    if (!item.IsInside()) throw Exception("Can not find file " + name + " in ZIP");
    std::unique_ptr<TStream> stream = zip_->OpenFileStream(name);
    // Marked after the stream was opened: a part that could not be opened still counts as unread.
    if (MarkUsedFlag) item.MarkUsed();
    return stream;
}

void TOPCContainer::CheckInside(const TOPCItem& item) {
    if (item.OpenMode != 2) throw Exception("OPC Item is not opened for writing.");
    if (!item.IsInside())
        throw Exception("OPC part name \"" + item.GetFullName() + "\" is not inside the package");
}

// The stream belongs to the archive and has to be handed back through CloseItemStream, not
// deleted.
TStream* TOPCContainer::CreateItemStream(TOPCItem& item) {
    CheckInside(item);
    return zip_->CreateFileStream(item.GetPath(), item.FileName);
}

void TOPCContainer::CloseItemStream(TOPCItem&, TStream* stream) {
    zip_->CloseFileStream(stream);
}

void TOPCContainer::WriteItem(TOPCItem& item, TStream& stream) {
    CheckInside(item);
    zip_->AddFile(item.GetPath(), item.FileName, stream);
}

// Ends the open mode only; a stream obtained before is not touched. Closing an item that is not
// open raises, so opening and closing must come in pairs.
void TOPCContainer::CloseItem(TOPCItem& item) {
    if (item.OpenMode != 1 && item.OpenMode != 2) throw Exception("Close on not open OPC Item.");
    item.OpenMode = 0;
}

std::unique_ptr<TStream> TOPCContainer::OpenContentTypesStream() {
    if (!zip_ || zip_->IndexOf(kContentTypesName) < 0) return nullptr;
    return zip_->OpenFileStream(kContentTypesName);
}

// Takes the full name without a leading slash. An override for the part goes before the default
// for its extension, and the extension is compared in lower case: "xl/media/image1.PNG" finds the
// default for "png". The result is empty when the package gives no type.
std::string TOPCContainer::ReadContentType(const std::string& fullName) const {
    const int32_t o = ContentTypes.FindOverride("/" + fullName);
    if (o >= 0) return ContentTypes.GetItems(o)->ContentType;
    const std::string extension = UUtf8::AsciiLower(UFileUtil::ExtWithoutDot(UFileUtil::ExtractFileExt(fullName)));
    if (extension.empty()) return {};
    for (const auto& [ext, type] : readDefaults_)
        if (ext == extension) return type;
    return {};
}

// Lists the items that nobody has opened and loads their bytes and content types, so that they can
// be kept when the workbook is saved. It has to run after the reading of the known parts, which
// sets the marks, and while the archive is still open. The list is added to, not cleared.
void TOPCContainer::CollectUnreadItems(TOPCItemList& list, const TLeftOutEvent& leftOut) {
    struct TWalk {
        static void Visit(TOPCItem& item, TOPCItemList& list) {
            // The root drops out through its empty FileName. Children are visited even below an
            // item that was read, since a known part can have unknown ones under it.
            if (!item.Used && !item.FileName.empty()) list.push_back(&item);
            for (int32_t i = 0; i < item.Count(); ++i) Visit(*item.GetItems(i), list);
        }
    };
    TWalk::Visit(*root_, list);
    for (TOPCItem* item : list) {
        // External items stay in the list without bytes; their relationship is all there is to
        // keep.
        if (!item->Internal || !item->IsInside()) continue;
        try {
            std::unique_ptr<TStream> part = OpenWholePart(item->GetFullName());
            if (!part) continue;
            auto bytes = std::make_unique<TMemoryStream>();
            // Copied into memory of its own, so the item no longer needs the archive's stream.
            bytes->Assign(ReadRemaining(*part, MaxPartInMemory));
            item->Bytes = std::move(bytes);
            const std::string name = item->GetFullName();
            const int32_t o = ContentTypes.FindOverride("/" + name);
            if (o >= 0) {
                item->ContentType = ContentTypes.GetItems(o)->ContentType;
            } else {
                // A type the package gave by its own default (a macro project's "bin") is kept
                // as an override where the written package's defaults would give another.
                std::string type = ReadContentType(name);
                // A scratch table with the defaults a newly written workbook starts from.
                // ContentTypes cannot serve here, because it also holds what was read from this
                // package.
                TOPC_ContentTypes written;
                written.WorkbookDefaults = ContentTypes.WorkbookDefaults;
                written.Reset();
                const std::size_t dot = name.rfind('.');
                const int32_t d = dot == std::string::npos ? -1 : written.FindDefault(name.substr(dot + 1));
                // The extension is compared exactly here. For "image1.PNG" there is no default
                // "PNG", so the type found through "png" is stored on the item and not lost.
                if (d < 0 || written.GetItems(d)->ContentType != type) item->ContentType = std::move(type);
            }
        } catch (const Exception& e) {
            // A part that cannot be loaded is not kept.
            item->Bytes.reset();
            // The item stays in the list without bytes, and the loop goes on with the next one. An
            // oversized part ends up here as well.
            if (leftOut) leftOut(item->GetFullName(), e.what());
        }
    }
}

}  // namespace qm

namespace qm {

namespace {

// These prefixes must stay above the constants built from them: objects of one source file are
// initialised in the order of their definitions, and a constant placed earlier would be built from
// a string that does not exist yet.
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kP = "http://schemas.openxmlformats.org/package/2006/relationships/";
const std::string kX = "http://schemas.microsoft.com/office/2011/relationships/";
const std::string kSpreadsheetML = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// The pattern must contain "%d"; the first one is replaced, so "worksheets/sheet%d.xml" with 3
// gives "worksheets/sheet3.xml".
std::string Numbered(const char* pattern, int32_t n) {
    const std::string text(pattern);
    const std::size_t at = text.find("%d");
    return text.substr(0, at) + std::to_string(n) + text.substr(at + 2);
}

}  // namespace

const std::string TOPC_XLSX::R_officeDocument = kR + "officeDocument";
const std::string TOPC_XLSX::R_worksheet = kR + "worksheet";
const std::string TOPC_XLSX::R_chartsheet = kR + "chartsheet";
const std::string TOPC_XLSX::R_sharedStrings = kR + "sharedStrings";
const std::string TOPC_XLSX::R_styles = kR + "styles";
const std::string TOPC_XLSX::R_theme = kR + "theme";
const std::string TOPC_XLSX::R_connections = kR + "connections";
const std::string TOPC_XLSX::R_externalLink = kR + "externalLink";
const std::string TOPC_XLSX::R_externalLinkPath = kR + "externalLinkPath";
const std::string TOPC_XLSX::R_drawing = kR + "drawing";
const std::string TOPC_XLSX::R_vmlDrawing = kR + "vmlDrawing";
const std::string TOPC_XLSX::R_comments = kR + "comments";
const std::string TOPC_XLSX::R_table = kR + "table";
const std::string TOPC_XLSX::R_queryTable = kR + "queryTable";
const std::string TOPC_XLSX::R_pivotTable = kR + "pivotTable";
const std::string TOPC_XLSX::R_pivotCacheDefinition = kR + "pivotCacheDefinition";
const std::string TOPC_XLSX::R_pivotCacheRecords = kR + "pivotCacheRecords";
const std::string TOPC_XLSX::R_printerSettings = kR + "printerSettings";
const std::string TOPC_XLSX::R_image = kR + "image";
const std::string TOPC_XLSX::R_chart = kR + "chart";
const std::string TOPC_XLSX::R_hyperlink = kR + "hyperlink";
const std::string TOPC_XLSX::R_extendedProperties = kR + "extended-properties";
const std::string TOPC_XLSX::P_coreProperties = kP + "metadata/core-properties";
const std::string TOPC_XLSX::X_chartColorStyle = kX + "chartColorStyle";
const std::string TOPC_XLSX::X_chartStyle = kX + "chartStyle";
const std::string TOPC_XLSX::PackageRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

TOPC_XLSX::TOPC_XLSX() {
    // Set before the Reset in the next line, because the choice between the two sets of defaults
    // depends on it.
    ContentTypes.WorkbookDefaults = true;
    ContentTypes.Reset();
    MarkUsedFlag = true;
    RelationshipsNamespace = PackageRelationshipsNamespace;
}

// Exactly one workbook relationship below the root is accepted. The workbook is set here already,
// so sheets can be looked up without calling OpenWorkbook first.
void TOPC_XLSX::OpenRead(TStream& stream) {
    TOPCContainer::OpenRead(stream);
    TOPCItemList workbooks;
    Root().FindChildrenOfType(R_officeDocument, workbooks, true);
    // A package that is no workbook is closed again, so that the next one can be read.
    if (workbooks.size() != 1) {
        TOPCContainer::Close();
        throw Exception(workbooks.empty() ? "Can not find workbook in OPC" : "More than one workbook in OPC");
    }
    workbook_ = workbooks.front();
}

void TOPC_XLSX::OpenWrite(TStream& stream) {
    TOPCContainer::OpenWrite(stream);
    printerSettings_ = 0;
}

void TOPC_XLSX::Close() {
    TOPCContainer::Close();
    workbook_ = nullptr;
}

void TOPC_XLSX::Reset() {
    TOPCContainer::Reset();
    search_.clear();
    // These point into the tree that was just destroyed and must not outlive it.
    workbook_ = sheet_ = drawing_ = table_ = nullptr;
}

void TOPC_XLSX::CheckWorkbook() const {
    if (!workbook_) throw Exception("OPC Workbook is not open.");
}

TOPCItem& TOPC_XLSX::WorkbookItem() const {
    CheckWorkbook();
    return *workbook_;
}

// Raises instead of returning null, so that adding a part below a sheet fails with a clear message
// when no sheet is current.
TOPCItem& TOPC_XLSX::SheetItem() const {
    if (!sheet_) throw Exception("OPC sheet is not open.");
    return *sheet_;
}

TOPCItem& TOPC_XLSX::DrawingItem() const {
    if (!drawing_) throw Exception("OPC drawing is not open.");
    return *drawing_;
}

// For parts whose content is ready in one piece: the item is added, written and closed again in
// one call. The returned item remains valid, for instance to ask for its id.
TOPCItem* TOPC_XLSX::AddWithStream(TOPCItem& parent, const std::string& type, const std::string& target,
                                   std::string_view contentType, TStream& stream) {
    TOPCItem* item = AddItem(parent, type, target, contentType);
    WriteItem(*item, stream);
    CloseItem(*item);
    return item;
}

TOPCItem* TOPC_XLSX::AddWorkbook(std::string_view contentType) {
    if (workbook_) throw Exception("OPC workbook is open");
    workbook_ = AddItem(Root(), R_officeDocument, "xl/workbook.xml",
                        contentType.empty() ? kSpreadsheetML + "sheet.main+xml" : std::string(contentType));
    return workbook_;
}

// The target is relative to the workbook's folder, so sheet 3 is stored as
// "xl/worksheets/sheet3.xml". The new sheet becomes the current one and stays open for writing
// until CloseSheet.
TOPCItem* TOPC_XLSX::AddWorksheet(int32_t n) {
    sheet_ = AddItem(WorkbookItem(), R_worksheet, Numbered("worksheets/sheet%d.xml", n), kSpreadsheetML + "worksheet+xml");
    return sheet_;
}

// Shares the current sheet with AddWorksheet, so a chart sheet's drawing is added in the same way.
TOPCItem* TOPC_XLSX::AddChartsheet(int32_t n) {
    sheet_ = AddItem(WorkbookItem(), R_chartsheet, Numbered("chartsheets/sheet%d.xml", n), kSpreadsheetML + "Chartsheet+xml");
    return sheet_;
}

TOPCItem* TOPC_XLSX::AddSharedStrings() {
    CheckWorkbook();
    return AddItem(WorkbookItem(), R_sharedStrings, "sharedStrings.xml", kSpreadsheetML + "sharedStrings+xml");
}

TOPCItem* TOPC_XLSX::AddStyles() {
    CheckWorkbook();
    return AddItem(WorkbookItem(), R_styles, "styles.xml", kSpreadsheetML + "styles+xml");
}

TOPCItem* TOPC_XLSX::AddConnections() {
    CheckWorkbook();
    return AddItem(WorkbookItem(), R_connections, "connections.xml", kSpreadsheetML + "connections+xml");
}

TOPCItem* TOPC_XLSX::AddTheme(TStream& stream, int32_t n) {
    return AddWithStream(WorkbookItem(), R_theme, Numbered("theme/theme%d.xml", n),
                         "application/vnd.openxmlformats-officedocument.theme+xml", stream);
}

TOPCItem* TOPC_XLSX::AddExternalLink(int32_t n) {
    return AddItem(WorkbookItem(), R_externalLink, Numbered("externalLinks/externalLink%d.xml", n),
                   kSpreadsheetML + "externalLink+xml");
}

TOPCItem* TOPC_XLSX::AddExternalLinkPath(TOPCItem& item, std::string_view target) {
    return AddExternalItem(item, R_externalLinkPath, target);
}

TOPCItem* TOPC_XLSX::AddPivotCacheDefinition(TOPCItem* item, int32_t n) {
    return AddItem(item ? *item : WorkbookItem(), R_pivotCacheDefinition,
                   Numbered("pivotCache/pivotCacheDefinition%d.xml", n), kSpreadsheetML + "pivotCacheDefinition+xml");
}

// The target has no folder, so the records are stored next to the definition that names them.
TOPCItem* TOPC_XLSX::AddPivotCacheRecords(TOPCItem& item, int32_t n) {
    return AddItem(item, R_pivotCacheRecords, Numbered("pivotCacheRecords%d.xml", n),
                   kSpreadsheetML + "pivotCacheRecords+xml");
}

// The number comes from a counter and not from the caller. AddChild notices equal targets only
// below the same parent, so pivot tables on different sheets need different numbers to get parts
// of their own.
TOPCItem* TOPC_XLSX::AddPivotTable() {
    return AddItem(SheetItem(), R_pivotTable, Numbered("../pivotTables/pivotTable%d.xml", ++pivotTables_),
                   kSpreadsheetML + "pivotTable+xml");
}

// Makes the new drawing current, which AddChart and AddImage need as their parent. The leading
// ".." leaves the sheet's folder, giving for example "xl/drawings/drawing1.xml".
TOPCItem* TOPC_XLSX::AddDrawing(TOPCItem& item, int32_t n) {
    drawing_ = AddItem(item, R_drawing, Numbered("../drawings/drawing%d.xml", n),
                       "application/vnd.openxmlformats-officedocument.drawing+xml");
    return drawing_;
}

// No content type is passed: the workbook defaults cover the extension "vml".
TOPCItem* TOPC_XLSX::AddVmlDrawing(TOPCItem& item, int32_t n) {
    return AddItem(item, R_vmlDrawing, Numbered("../drawings/vmlDrawing%d.vml", n));
}

TOPCItem* TOPC_XLSX::AddComments(TOPCItem& item, int32_t n) {
    return AddItem(item, R_comments, Numbered("../comments%d.xml", n), kSpreadsheetML + "comments+xml");
}

TOPCItem* TOPC_XLSX::AddTable(TOPCItem& item) {
    return AddItem(item, R_table, Numbered("../tables/table%d.xml", ++tables_), kSpreadsheetML + "table+xml");
}

TOPCItem* TOPC_XLSX::AddQueryTable(TOPCItem& item) {
    return AddItem(item, R_queryTable, Numbered("../queryTables/queryTable%d.xml", ++queryTables_),
                   kSpreadsheetML + "queryTable+xml");
}

// Returns the relationship id, by which the sheet can refer to the settings. The type comes from
// the default for "bin".
std::string TOPC_XLSX::AddPrinterSettings(TOPCItem& item, TStream& stream) {
    return AddWithStream(item, R_printerSettings,
                         Numbered("../printerSettings/printerSettings%d.bin", ++printerSettings_), {}, stream)
        ->GetId();
}

TOPCItem* TOPC_XLSX::AddHyperlink(TOPCItem& item, std::string_view target) {
    return AddExternalItem(item, R_hyperlink, target);
}

TOPCItem* TOPC_XLSX::AddChart() {
    return AddItem(DrawingItem(), R_chart, Numbered("../charts/chart%d.xml", ++charts_),
                   "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
}

// Uses the number of the chart added last, without counting up, so it has to be called before the
// next AddChart. After the second chart the part is "colors2.xml" in that chart's folder.
// AddChartStyle works the same way.
TOPCItem* TOPC_XLSX::AddChartColors(TOPCItem& item) {
    return AddItem(item, X_chartColorStyle, Numbered("colors%d.xml", charts_), "application/vnd.ms-office.chartcolorstyle+xml");
}

TOPCItem* TOPC_XLSX::AddChartStyle(TOPCItem& item) {
    return AddItem(item, X_chartStyle, Numbered("style%d.xml", charts_), "application/vnd.ms-office.chartstyle+xml");
}

// The caller picks the number, so several drawings can share one media part. Asking twice for the
// same image in one drawing returns the same item and hence the same id. The extension comes
// without a dot and needs a default content type, as none is passed here.
TOPCItem* TOPC_XLSX::AddImage(int32_t n, std::string_view extension) {
    return AddItem(DrawingItem(), R_image, Numbered("../media/image%d.", n) + std::string(extension));
}

TOPCItem* TOPC_XLSX::AddAppProperties(TStream& stream) {
    return AddWithStream(Root(), R_extendedProperties, "docProps/app.xml",
                         "application/vnd.openxmlformats-officedocument.extended-properties+xml", stream);
}

TOPCItem* TOPC_XLSX::AddCoreProperties(TStream& stream) {
    return AddWithStream(Root(), P_coreProperties, "docProps/core.xml",
                         "application/vnd.openxmlformats-package.core-properties+xml", stream);
}

// Opens the stream of an item that was just found. The item is closed again unless it is to stay
// current as a parent; closing it does not affect the stream returned.
std::unique_ptr<TStream> TOPC_XLSX::OpenFound(TOPCItem* item, bool keepOpen) {
    std::unique_ptr<TStream> stream;
    try {
        stream = OpenItemStream(*item);
    } catch (...) {
        // The item was put into reading mode when it was found and must not stay so when no stream
        // came of it.
        item->SetClosed();
        throw;
    }
    if (!keepOpen) CloseItem(*item);
    return stream;
}

// For parts that must exist: a missing parent and an unknown id both raise the given message.
std::unique_ptr<TStream> TOPC_XLSX::OpenById(TOPCItem* parent, const std::string& type, std::string_view id,
                                             const std::string& missing) {
    TOPCItem* item = parent ? FindItem(*parent, type, id) : nullptr;
    if (!item) throw Exception(missing);
    return OpenFound(item);
}

// For optional parts: null when the parent or the part is missing, but an exception when there is
// more than one of the type.
std::unique_ptr<TStream> TOPC_XLSX::OpenSingle(TOPCItem* parent, const std::string& type) {
    TOPCItem* item = parent ? FindSingleItem(*parent, type) : nullptr;
    return item ? OpenFound(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorkbook() {
    TOPCItem* item = FindSingleItem(Root(), R_officeDocument);
    if (!item) return nullptr;
    workbook_ = item;
    return OpenFound(item);
}

// Makes the sheet current, so that its drawing, tables, pivot tables and printer settings can be
// opened by their ids. It stays open until CloseSheet.
std::unique_ptr<TStream> TOPC_XLSX::OpenWorksheet(std::string_view id) {
    TOPCItem* item = workbook_ ? FindItem(*workbook_, R_worksheet, id) : nullptr;
    if (!item) throw Exception("Can not find worksheet in OPC");
    sheet_ = item;
    return OpenFound(item, true);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartsheet(std::string_view id) {
    TOPCItem* item = workbook_ ? FindItem(*workbook_, R_chartsheet, id) : nullptr;
    if (!item) throw Exception("Can not find worksheet in OPC");
    sheet_ = item;
    return OpenFound(item, true);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenSharedStrings() {
    return OpenSingle(workbook_, R_sharedStrings);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenStyles() {
    return OpenSingle(workbook_, R_styles);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenConnections() {
    return OpenSingle(workbook_, R_connections);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenCoreProperties() {
    return OpenSingle(&Root(), P_coreProperties);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenExternalLink(std::string_view id) {
    return OpenById(workbook_, R_externalLink, id, "Can not find ExternalLink in OPC");
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheDefinition(std::string_view id) {
    return OpenById(workbook_, R_pivotCacheDefinition, id,
                    "Can not find pivotCacheDefintion " + std::string(id) + " in OPC");
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheRecords(std::string_view defId, std::string_view id) {
    TOPCItem* definition = workbook_ ? FindItem(*workbook_, R_pivotCacheDefinition, defId) : nullptr;
    if (!definition) throw Exception("Can not find pivotCacheDefintion " + std::string(defId) + " in OPC");
    // The definition was needed only as the parent for the lookup, so its reading mode ends here.
    definition->SetClosed();
    return OpenById(definition, R_pivotCacheRecords, id, "Can not find pivotCacheRecords " + std::string(id) + " in OPC");
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotTable(std::string_view id) {
    TOPCItem* item = sheet_ ? FindItem(*sheet_, R_pivotTable, id) : nullptr;
    if (!item) throw Exception("Can not find pivotTable " + std::string(id) + " in OPC");
    // Everything below the pivot table counts as read too, so those links do not come back as
    // unread items.
    item->MarkUsedTree();
    return OpenFound(item);
}

// Finds the sheet by its own id and leaves the current sheet pointer alone. A missing sheet or
// missing comments give null.
std::unique_ptr<TStream> TOPC_XLSX::OpenSheetComments(std::string_view id) {
    TOPCItem* sheet = workbook_ ? FindItem(*workbook_, R_worksheet, id) : nullptr;
    if (!sheet) return nullptr;
    sheet->SetClosed();
    return OpenSingle(sheet, R_comments);
}

// Needs a current sheet, and makes the drawing current for OpenImage, OpenChart and FindChart
// until CloseDrawing.
std::unique_ptr<TStream> TOPC_XLSX::OpenDrawing(std::string_view id) {
    TOPCItem* item = sheet_ ? FindItem(*sheet_, R_drawing, id) : nullptr;
    if (!item) throw Exception("Can not find Drawing in OPC");
    drawing_ = item;
    return OpenFound(item, true);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenVmlDrawing(std::string_view id) {
    return OpenById(sheet_, R_vmlDrawing, id, "Can not find VmlDrawing " + std::string(id) + " in OPC");
}

// Settings that cannot be found give null and no exception, unlike most lookups by id here; an id
// of another type still raises.
std::unique_ptr<TStream> TOPC_XLSX::OpenPrinterSettings(std::string_view id) {
    TOPCItem* item = sheet_ ? FindItem(*sheet_, R_printerSettings, id) : nullptr;
    return item ? OpenFound(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenTable(std::string_view id) {
    TOPCItem* item = sheet_ ? FindItem(*sheet_, R_table, id) : nullptr;
    if (!item) throw Exception("Can not find Table in OPC");
    // Kept as the parent for OpenQueryTable, which takes no id and looks below this table.
    table_ = item;
    return OpenFound(item, true);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenQueryTable() {
    return OpenSingle(table_, R_queryTable);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenImage(std::string_view id, std::string& target) {
    TOPCItem* item = drawing_ ? FindItem(*drawing_, R_image, id) : nullptr;
    if (!item) throw Exception("Can not find Image in OPC");
    // The target is handed out as the relationship has it, relative to the drawing, such as
    // "../media/image1.png".
    target = item->GetTarget();
    return OpenFound(item);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChart(std::string_view id) {
    return OpenById(drawing_, R_chart, id, "Can not find Chart in OPC");
}

// Returns the item itself and not a stream, so that the chart's colors and style can be opened
// below it. It is left open for reading, and the caller closes it.
TOPCItem* TOPC_XLSX::FindChart(std::string_view id) {
    TOPCItem* item = drawing_ ? FindItem(*drawing_, R_chart, id) : nullptr;
    if (!item) throw Exception("Can not find Chart in OPC");
    return item;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartColors(TOPCItem& item, std::string_view id) {
    return OpenById(&item, X_chartColorStyle, id, "Can not find chart colors " + std::string(id) + " in OPC");
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartStyle(TOPCItem& item, std::string_view id) {
    return OpenById(&item, X_chartStyle, id, "Can not find chart style " + std::string(id) + " in OPC");
}

// Does nothing when no sheet is current. CloseDrawing and CloseTable follow the same pattern.
void TOPC_XLSX::CloseSheet() {
    if (sheet_) CloseItem(*sheet_);
    sheet_ = nullptr;
}

void TOPC_XLSX::CloseDrawing() {
    if (drawing_) CloseItem(*drawing_);
    drawing_ = nullptr;
}

void TOPC_XLSX::CloseTable() {
    if (table_) CloseItem(*table_);
    table_ = nullptr;
}

bool TOPC_XLSX::IsChartsheet(std::string_view id) {
    // Looks the item up directly instead of through FindItem, which would raise for a normal
    // worksheet and change the open mode.
    const TOPCItem* item = workbook_ ? workbook_->FindChildById(id) : nullptr;
    return item && item->Type == R_chartsheet;
}

// An unknown sheet raises, while an unknown relationship id below it gives an empty string.
std::string TOPC_XLSX::GetSheetRelTarget(std::string_view sheetId, std::string_view id) {
    const TOPCItem* sheet = workbook_ ? workbook_->FindChildById(sheetId) : nullptr;
    if (!sheet) throw Exception("Can not find worksheet in OPC");
    return sheet->GetChildTarget(id);
}

// Adds to the list without clearing it and does nothing without a parent. The ids come in the
// order of the relationships.
void TOPC_XLSX::AppendIds(TOPCItem* parent, const std::string& type, std::vector<std::string>& list) {
    if (!parent) return;
    TOPCItemList found;
    parent->FindChildrenOfType(type, found, true);
    for (const TOPCItem* item : found) list.push_back(item->GetId());
}

bool TOPC_XLSX::GetDrawingImageIds(std::vector<std::string>& list) {
    AppendIds(drawing_, R_image, list);
    // True when the list holds anything, including ids that were in it before the call; pass an
    // empty list to learn whether the drawing has images.
    return !list.empty();
}

bool TOPC_XLSX::GetSheetPivotTableIds(std::vector<std::string>& list) {
    AppendIds(sheet_, R_pivotTable, list);
    return !list.empty();
}

}  // namespace qm
