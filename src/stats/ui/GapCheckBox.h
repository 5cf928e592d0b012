#pragma once
#include <QCheckBox>

// A check box whose caption holds a run of blanks that makes room for another control, as in
// "开单日期:                       至" with the first date picker standing in the blanks. The
// text stays exactly as given; the control placed in the gap is a child of the box, so clicks
// on it reach it and not the box.
class GapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit GapCheckBox(const QString& text, QWidget* parent = nullptr);
    void setGapWidget(QWidget* widget);
    QWidget* gapWidget() const { return gap_; }
    // Where the control in the gap starts, from the box's left edge: after the text before the
    // gap, or at `x` when that is further right (to line it up with controls below).
    int gapStart() const;
    void setMinimumGapStart(int x);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int textStart() const;
    int gapWidth() const;
    QRect gapRect() const;

    QString left_;
    QString right_;
    QWidget* gap_ = nullptr;
    int minimumGapStart_ = 0;
};
