#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "excel/base/XLSClasses.h"

namespace qm {

// An owning list of model elements: Add appends a default item, removing or
// clearing frees them, and a position outside the list raises EListError.
template <typename T>
class TXssList {
public:
    TXssList() = default;
    TXssList(const TXssList&) = delete;
    TXssList& operator=(const TXssList&) = delete;
    virtual ~TXssList() = default;

    T* Add() { return Append(std::make_unique<T>()); }
    T* Append(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    // A new item at the position (the count appends).
    T* Insert(int32_t index) {
        if (static_cast<std::uint32_t>(index) > items_.size()) throw EListError(index);
        return items_.insert(items_.begin() + index, std::make_unique<T>())->get();
    }
    T* GetItems(int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }
    T* operator[](int32_t index) const { return GetItems(index); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Delete(int32_t index) {
        GetItems(index);
        items_.erase(items_.begin() + index);
    }
    virtual void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace qm
