#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "excel/xlsx/package/xgdPXML.h"

namespace qm {

// A small tree for whole XML parts that are only carried through or read in a few places
// (core properties, theme, VML drawings, extension lists): element names as written, attributes
// as name and value, one text per element.

class TXgdDOMAttribute {
public:
    std::string Name;
    std::string Value;
};

class TXgdDOMAttributes {
public:
    TXgdDOMAttribute& Add(std::string_view name, std::string_view value);
    TXgdDOMAttribute& AddInt(std::string_view name, int64_t value);
    void Assign(const TXgdDOMAttributes& other);
    void Clear() { items_.clear(); }
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    // Raises "List index out of bounds (<i>)".
    TXgdDOMAttribute& GetItems(int32_t index) const;
    // The first attribute of exactly this name, or nullptr.
    TXgdDOMAttribute* Find(std::string_view name) const;
    // '' when missing.
    std::string GetValue(std::string_view name) const;
    // def when missing, 0 when its value is not a decimal integer.
    int32_t GetIntValue(std::string_view name, int32_t def) const;
    void SetIntValue(std::string_view name, int64_t value);

private:
    std::vector<std::unique_ptr<TXgdDOMAttribute>> items_;
};

class TXgdDOMNode {
public:
    explicit TXgdDOMNode(TXgdDOMNode* parent = nullptr) : Parent(parent) {}
    virtual ~TXgdDOMNode() = default;
    TXgdDOMNode(const TXgdDOMNode&) = delete;
    TXgdDOMNode& operator=(const TXgdDOMNode&) = delete;

    TXgdDOMNode* Parent;  // not owned; nullptr for a root or a detached node
    std::string Name;     // prefix included
    std::string Text;
    TXgdDOMAttributes Attributes;

    // A node of this tree's class.
    virtual std::unique_ptr<TXgdDOMNode> CreateNode(TXgdDOMNode* parent) const;

    TXgdDOMNode* AddChild(std::string_view name);
    // Takes the node as the last child; returns its index.
    int32_t AddNode(std::unique_ptr<TXgdDOMNode> node);
    TXgdDOMAttribute& AddAttribute(std::string_view name, std::string_view value) {
        return Attributes.Add(name, value);
    }
    int32_t GetCount() const { return static_cast<int32_t>(children_.size()); }
    // Raise "List index out of bounds (<i>)".
    TXgdDOMNode* GetItems(int32_t index) const;
    // Takes child index out of the list; its Parent still names this node.
    std::unique_ptr<TXgdDOMNode> Extract(int32_t index);
    void Clear() { children_.clear(); }
    // A deep copy whose Parent is this node's Parent (the copy is in no child list).
    std::unique_ptr<TXgdDOMNode> Clone() const;
    // Follows a '/'-separated list of names, each the first child of exactly that name. A
    // missing one gives nullptr, or raises `XML error: Can not find expected node "<rest>"`
    // with the path that reached the level where it is missing.
    TXgdDOMNode* FindPath(std::string_view path, bool raiseIfMissing) const;

private:
    const std::unique_ptr<TXgdDOMNode>& ChildAt(int32_t index) const;

    std::vector<std::unique_ptr<TXgdDOMNode>> children_;
};

class TXgdSimpleDOM : public TXgdReadXML {
public:
    static constexpr std::size_t MaxDepth = 1000;

    TXgdSimpleDOM() = default;
    ~TXgdSimpleDOM() override = default;

    // A node named "__ROOT__" whose children are the top-level elements of the part.
    TXgdDOMNode& Root();

    // Clears the stop request, the open nodes and the tree.
    void Reset() override;
    // Replaces the tree by the part in the stream. Raises the reader's errors (keeping the
    // nodes built before them), "XML nesting deeper than 1000 levels" and, for an end tag
    // with no open element, "List index out of bounds (-1)".
    int64_t Parse(TStream& stream) override;
    int64_t ParseRelaxed(TStream& stream) override;
    void LoadFromString(std::string_view text);
    // Replaces the tree by a deep copy of source's.
    void Assign(const TXgdSimpleDOM& source);
    // The declaration and the first top-level element with its subtree.
    void SaveToStream(TStream& stream);
    bool IsEmpty() { return Root().GetCount() == 0; }

    virtual std::unique_ptr<TXgdDOMNode> CreateNode() const { return std::make_unique<TXgdDOMNode>(); }

    void OnBeginTag() override;
    void OnEndTag() override;

private:
    int64_t ParseTree(TStream& stream, bool relaxed);

    std::unique_ptr<TXgdDOMNode> root_;
    std::vector<TXgdDOMNode*> stack_;
    std::unordered_set<std::string_view> seenNames_;  // of the current tag, valid during OnBeginTag
};

}  // namespace qm
