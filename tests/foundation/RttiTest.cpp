/*
 * Checks the creation of objects from a registered "Unit.Class" name and the casts checked at run
 * time, including the exact messages when either fails.
 */
#include <gtest/gtest.h>

#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/URttiUtil.h"

using namespace qm;

namespace {
class TAnimal : public TObject {
    QM_CLASS(TAnimal)
};
class TDog : public TAnimal {
    QM_CLASS(TDog)
};
// Shares only TObject with TAnimal, so casting it to TAnimal has to fail.
class TStone : public TObject {
    QM_CLASS(TStone)
};
}  // namespace

TEST(Rtti, UnknownNameLogsAndRaises) {
    TMemoryLogAppender mem;
    TLog::Global().AddAppender(&mem);
    try {
        TRttiUtil::CreateObject("UFoo.TFoo");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: UFoo.TFoo");
    }
    // The log keeps a pointer to mem, so it must be removed before mem goes out of scope.
    TLog::Global().RemoveAppender(&mem);
    ASSERT_EQ(mem.Lines.size(), 1u);
    EXPECT_NE(mem.Lines[0].find("[error]\tCan not find class type: UFoo.TFoo"), std::string::npos);
}

TEST(Rtti, CreateAndCast) {
    QM_REGISTER_CLASS(UDog, TDog);
    QM_REGISTER_CLASS(UStone, TStone);
    EXPECT_FALSE(TRttiUtil::IsRegistered("TDog"));  // the unit part is required
    auto dog = TRttiUtil::CreateAs<TAnimal>("UDog.TDog");
    EXPECT_STREQ(dog->ClassName(), "TDog");
    // A null pointer passes through as null and does not raise.
    EXPECT_EQ((TRttiUtil::CastTo<TObject, TAnimal>(nullptr)), nullptr);

    try {
        TRttiUtil::CreateAs<TAnimal>("UStone.TStone");  // freed on failure (ASan checks)
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TObject to TAnimal, Real type: TStone");
    }
    TAnimal base;
    TObject* obj = &base;
    // The object really is a TAnimal, so the cast down to TDog raises.
    EXPECT_THROW((TRttiUtil::CastTo<TObject, TDog>(obj)), Exception);
}
