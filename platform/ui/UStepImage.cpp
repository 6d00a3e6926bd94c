/*
 * Draws the steps as one column of text over a vertical blue gradient. The step list and the
 * selected index are the whole state; each method that changes them calls update(), and the next
 * paint event lays everything out again from the top. No layout is cached between paints and
 * nothing scrolls, so steps past the widget's height are cut off.
 */
#include "platform/ui/UStepImage.h"

#include <QLinearGradient>
#include <QPainter>

namespace qm {

TStepImage::TStepImage(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(137);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The step captions are drawn in Tahoma; the families after it stand in where it is missing.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(9);
    setFont(font);
}

void TStepImage::clearSteps() {
    steps_.clear();
    selected_ = -1;
    update();
}

void TStepImage::addStep(const QString& caption, const QString& comment) {
    steps_.push_back({caption, comment});
    update();
}

void TStepImage::setSelectedIndex(int index) {
    // Checked against the steps present now, so the steps must be added before one is selected; an
    // index out of range selects none.
    selected_ = index >= 0 && index < static_cast<int>(steps_.size()) ? index : -1;
    update();
}

void TStepImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(24, 52, 104));
    background.setColorAt(1, QColor(70, 110, 170));
    painter.fillRect(rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont captionFont = font();
    QFont commentFont = font();
    // With the constructor's 9 points the comments get 8.
    commentFont.setPointSize(qMax(6, font().pointSize() - 1));
    const int left = 12;
    // At the minimum width of 137 this is 119, which leaves a caption 105 pixels before it is
    // elided.
    const int width = this->width() - left - 6;
    int y = 20;
    for (int i = 0; i < static_cast<int>(steps_.size()); ++i) {
        const bool current = i == selected_;
        captionFont.setBold(current);
        // A dot marks each step, a filled one the current step.
        painter.setPen(Qt::white);
        painter.setBrush(current ? QBrush(Qt::white) : Qt::NoBrush);
        painter.drawEllipse(QPoint(left + 4, y + 7), 4, 4);

        painter.setFont(captionFont);
        const QFontMetrics captionMetrics(captionFont);
        painter.drawText(QRect(left + 14, y, width - 14, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(steps_[i].Caption, Qt::ElideRight, width - 14));
        // y moves on by what was drawn, so a step without a comment takes no empty line.
        y += captionMetrics.height();
        if (!steps_[i].Comment.isEmpty()) {
            painter.setFont(commentFont);
            const QFontMetrics commentMetrics(commentFont);
            painter.setPen(QColor(220, 230, 245));
            painter.drawText(QRect(left + 14, y, width - 14, commentMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             commentMetrics.elidedText(steps_[i].Comment, Qt::ElideRight, width - 14));
            y += commentMetrics.height();
        }
        y += 14;
    }
}

}  // namespace qm
