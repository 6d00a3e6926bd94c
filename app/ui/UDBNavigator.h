#pragma once
#include <QToolButton>
#include <QWidget>
#include <map>

namespace qm {

class TDataSetModel;

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel };

// Buttons that move through and edit the rows of a grid's data source; the
// edit buttons are enabled only when the rows can be written back.
class TDBNavigator : public QWidget {
    Q_OBJECT

public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    void SetDataSource(TDataSetModel* model);
    // Runs the button's action, then tells Clicked.
    void BtnClick(TNavigateBtn button);
    QToolButton* Button(TNavigateBtn button) const { return buttons_.at(button); }
    // Enables the buttons for the data set's state.
    void UpdateButtons();

signals:
    void Clicked(qm::TNavigateBtn button);

private:
    TDataSetModel* model_ = nullptr;
    std::map<TNavigateBtn, QToolButton*> buttons_;
};

}  // namespace qm
