// The main of every engine test binary: GoogleTest inside a home of the test's own.
#include <gtest/gtest.h>

#include "tests/main/QmTestHome.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const qm::test::TestHome home;
    return RUN_ALL_TESTS();
}
