/*
 * A spin box without a value of its own: the line edit's text is the only state, and each step
 * reads it, adds and writes it back.
 */
#include "ui/SpinField.h"

#include "input/Entity.h"

#include <QLineEdit>

#include <algorithm>

namespace brushlight {

SpinField::SpinField(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
}

QString SpinField::text() const
{
    return lineEdit()->text();
}

void SpinField::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void SpinField::stepBy(int steps)
{
    // The leading whole number of the text, as "Go" reads it.
    const long long value = leadingInt(text().toUtf8().constData());
    // The sum is clamped, not the typed value: with a range of 1 to 100, a typed 500 steps down to
    // 100.
    const long long next = std::clamp<long long>(value + steps, minimum_, maximum_);
    setText(QString::number(next));
}

QAbstractSpinBox::StepEnabled SpinField::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

} // namespace brushlight
