#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "services/dac/UDacProvider.h"
#include "services/dac/oracle/UOracleProvider.h"
#include "services/dac/sqlite/USqliteProvider.h"

using namespace qm;

namespace {

// Every test of this binary reaches the backends through their registration, as the program does.
const bool registered = (RegisterSqliteProvider(), RegisterOracleProvider(), true);

std::unique_ptr<TDacSession> FakeSession(const TDacConnectParams&) {
    throw Exception("fake backend reached");
}

std::string OpenError(const std::string& provider) {
    try {
        CreateDacSession(provider, TDacConnectParams{});
    } catch (const Exception& e) {
        return e.Message();
    }
    return "opened";
}

}  // namespace

TEST(DacProviderRegistry, NamesAreFoundWithoutCaseAndUnknownNamesRaise) {
    ASSERT_TRUE(registered);
    EXPECT_EQ(OpenError(""), "Provider name is not set");
    EXPECT_EQ(OpenError("Postgres"), "Unknown provider: Postgres");

    RegisterDacProvider("Fake", &FakeSession);
    EXPECT_EQ(OpenError("FAKE"), "fake backend reached");
    EXPECT_EQ(OpenError("fake"), "fake backend reached");
    // A second registration of a name replaces the first.
    RegisterDacProvider("fAkE", [](const TDacConnectParams&) -> std::unique_ptr<TDacSession> {
        throw Exception("second fake");
    });
    EXPECT_EQ(OpenError("Fake"), "second fake");
}
