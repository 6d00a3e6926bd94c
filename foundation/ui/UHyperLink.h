#pragma once
#include <QLabel>
#include <string>

namespace qm {

// A label that opens its URL with the desktop when clicked: blue and
// underlined, purple once visited.
class THyperLink : public QLabel {
    Q_OBJECT
public:
    explicit THyperLink(QWidget* parent = nullptr);

    std::string URL;

    // Opens the address; above 32 is success, else the failure was shown.
    static int OpenURL(const std::string& url);
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetColor(const char* color);
};

}  // namespace qm
