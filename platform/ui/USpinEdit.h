#pragma once
#include <QSpinBox>
#include <limits>

namespace qm {

// A whole-number spin edit that refuses values below its minimum (0 unless
// set) and reports every change of its value, also one made by code.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {
        setRange(0, std::numeric_limits<int>::max());
    }
};

}  // namespace qm
