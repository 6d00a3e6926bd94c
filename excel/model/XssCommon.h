#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "excel/base/XLSUtils.h"

// Pooled style objects: every font, fill, border, number format and cell
// format lives in an owning list of its kind, knows its position, counts its
// uses and can be compared by content.
namespace qm {

class TXLSStyleObjectList;

class TXLSStyleObject : public TIndexObject {
    QM_CLASS(TXLSStyleObject)
public:
    // `owner` is the list that creates the object; nullptr for free-standing ones.
    explicit TXLSStyleObject(TXLSStyleObjectList* owner = nullptr) : Owner(owner) {}

    // Recomputes Hash from the content.
    virtual void CalcHash() = 0;
    // Content equality with an object of the same class.
    virtual bool Equal(const TXLSStyleObject& other) const = 0;
    // Lines describing the object, each ended by a carriage return.
    virtual std::string DebugText(int32_t indent) const;

    void IncUsageCount() { ++UsageCount; }
    // No lower bound: releasing more than was used goes below 0.
    void DecUsageCount() { --UsageCount; }

    int32_t UsageCount = 0;
    bool HashValid = false;
    int32_t Hash = 0;
    // Never collected, whatever its use count.
    bool DefaultItem = false;
    TXLSStyleObjectList* Owner = nullptr;
};

// An owning list that keeps Index equal to the position; renumbering steps
// over emptied slots.
class TXLSIndexObjectList : public TIndexObjectList {};

// Bucket heads of a content hash; created and emptied with its list.
class TXLSStyleObjectHash {
public:
    struct TXLSHashItem {
        std::unique_ptr<TXLSHashItem> Next;
        TXLSStyleObject* Payload = nullptr;
    };
    explicit TXLSStyleObjectHash(int32_t buckets) : bucketCount_(buckets) {}
    void Clear();
    int32_t BucketCount() const { return bucketCount_; }

private:
    int32_t bucketCount_;
    // Empty until an item is hashed: clearing the lists of a new book walks no buckets.
    std::vector<std::unique_ptr<TXLSHashItem>> buckets_;
};

// The owning list of one kind of style object.
class TXLSStyleObjectList : public TXLSIndexObjectList {
public:
    explicit TXLSStyleObjectList(int32_t buckets = 256) : hash_(buckets) {}

    // Appends the kind's default items (marked DefaultItem).
    virtual void AddDefaults() = 0;
    // Empties the list, then adds the defaults.
    virtual void Clear();

    // Takes ownership and appends; returns the position.
    int32_t Add(std::unique_ptr<TXLSStyleObject> item);
    TXLSStyleObject* GetItems(int32_t index) const {
        return static_cast<TXLSStyleObject*>(TIndexObjectList::GetItems(index));
    }
    // Length of the leading run of default items.
    int32_t DefaultCount() const;
    const TXLSStyleObjectHash& GetHash() const { return hash_; }

protected:
    // Empties the list without adding defaults.
    void ClearItems();

private:
    TXLSStyleObjectHash hash_;
};

// Typed access to a style list of items of class T (constructed with the list).
template <typename T, typename Base = TXLSStyleObjectList>
class TXLSTypedStyleList : public Base {
public:
    using Base::Base;
    T* GetItems(int32_t index) const { return static_cast<T*>(TIndexObjectList::GetItems(index)); }
    T* Add() {
        auto item = std::make_unique<T>(this);
        T* raw = item.get();
        TXLSStyleObjectList::Add(std::move(item));
        return raw;
    }
};

// Base of the format-neutral data objects (style sheet, shared strings).
class TXssData {
public:
    virtual ~TXssData() = default;
};

}  // namespace qm
