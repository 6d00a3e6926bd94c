#include "foundation/ULog.h"

int main() {
    qm::TLog::Global().Debug("Start quillmoor");
    return 0;
}
