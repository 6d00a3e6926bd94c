#pragma once

namespace qm {

// Base of every class that is created by name or cast with a check.
// Each such class names itself with QM_CLASS(TName) in its declaration.
class TObject {
public:
    virtual ~TObject() = default;
    static const char* StaticClassName() { return "TObject"; }
    virtual const char* ClassName() const { return "TObject"; }
};

}  // namespace qm

// Declares a class's own name for creation by name and checked casts.
// Leaves the declaration in the public section.
// clang-format off
#define QM_CLASS(Name)                                           \
public:                                                          \
    static const char* StaticClassName() { return #Name; }      \
    const char* ClassName() const override { return #Name; }
// clang-format on
