#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

namespace qm {

// A captioned group of radio buttons, one per item; -1 selects none.
// itemIndexChanged reports every change, also one made by code.
// With columns > 1 the items fill the first column top down, then the next:
// each column holds ceil(items / columns) of them.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns)
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    // Replaces the buttons; the selection becomes -1.
    void setItems(const QStringList& items);
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    // The selected item's text, empty for none.
    QString itemText() const { return itemIndex_ >= 0 && itemIndex_ < items_.size() ? items_[itemIndex_] : QString(); }
    int columns() const { return columns_; }
    // Below 1 counts as 1.
    void setColumns(int columns);

signals:
    void itemIndexChanged(int index);

private:
    void placeButtons();

    QStringList items_;
    int itemIndex_ = -1;
    int columns_ = 1;
    QButtonGroup* buttons_;
    QGridLayout* layout_;
};

}  // namespace qm
