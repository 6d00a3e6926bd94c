// One input is one number-format text from a workbook: parsed, then every kind
// of value rendered through it. Rejected texts are expected; anything else
// escaping, or a crash, is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "excel/model/XLSMask.h"
#include "foundation/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const double values[] = {0,      -0.0,    1,       -1.5,   1234.5678,  43831.75, 60,
                                    0.9999999, 1e300, -1e-300, 2958465.99999, 1e15,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()};
    qm::TExcelMask mask;
    try {
        mask.SetMask(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const qm::Exception&) {
        return 0;
    }
    for (const double v : values) {
        const std::string& text = mask.FormatNumber(v);
        if (text.size() > 100000) __builtin_trap();
    }
    return 0;
}
