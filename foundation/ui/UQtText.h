#pragma once
#include <QString>
#include <string>

namespace qm {

// Text is UTF-8 std::string in the program; QString only at the window.
inline QString ToQ(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace qm
