#pragma once
// SpinField: a number field with up and down arrows (and the arrow keys) that
// step a whole number within a range, but that takes any typed text, so that
// the dialog's own check on "Go" decides what is a valid number.

#include <QAbstractSpinBox>

namespace brushlight {

class SpinField final : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinField(int minimum, int maximum, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int minimum_;
    int maximum_;
};

} // namespace brushlight
