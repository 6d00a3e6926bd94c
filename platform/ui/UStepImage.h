#pragma once
#include <QString>
#include <QWidget>
#include <vector>

namespace qm {

// The step picture on the left of every wizard page: the steps of the
// chain, each a caption with a comment below it, the current one in bold.
// It paints them itself; no widget per step.
class TStepImage : public QWidget {
    Q_OBJECT
public:
    struct TStep {
        QString Caption;
        QString Comment;
    };

    explicit TStepImage(QWidget* parent = nullptr);

    void clearSteps();
    void addStep(const QString& caption, const QString& comment);
    const std::vector<TStep>& steps() const { return steps_; }
    // -1 selects none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }

    QSize sizeHint() const override { return {137, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TStep> steps_;
    int selected_ = -1;
};

}  // namespace qm
