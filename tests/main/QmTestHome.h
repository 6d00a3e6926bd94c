#pragma once
// Every test binary runs in a home of its own, so no test reads or writes the
// user's settings or documents. CTest names the folder in QM_TEST_HOME (one per
// binary or shard, emptied at start); a binary run by hand gets a temporary
// folder that is removed when it ends.
#include <string>

namespace qm::test {

class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    bool owned_ = false;
};

}  // namespace qm::test
