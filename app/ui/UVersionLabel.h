#pragma once
#include <QLabel>
#include <string>

namespace qm {

// A label showing a file's version through a mask with four places:
// major, minor, release and build.
class TVersionLabel : public QLabel {
    Q_OBJECT
public:
    explicit TVersionLabel(QWidget* parent = nullptr);

    // A running program always shows its own version: any name other than the
    // current one selects the executable.
    void SetFileName(const std::string& name);
    void SetMask(const std::string& mask);
    const std::string& FileName() const { return fileName_; }
    const std::string& Mask() const { return mask_; }
    void UpdateCaption();
    // The mask with its four "%s" filled in order.
    static std::string FormatVersion(const std::string& mask, const std::string& version);

private:
    std::string fileName_;
    std::string mask_ = "Version %s.%s (Release %s Build %s)";
};

}  // namespace qm
