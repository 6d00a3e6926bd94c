#include "foundation/UFilterDataReader.h"

namespace qm {

std::string TFilterDataReader::Describe() {
    return std::string("FilterDataReader class ") + ClassName() + "\r\n " + Inner->Describe();
}

}  // namespace qm
