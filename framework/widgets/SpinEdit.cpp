/*
 * Keeps an accepted number beside the text being edited and brings the two together in Accept.
 * Reads go through AsInt64, which prefers the text, while commits, setters and steps clamp a
 * number and hand it to Accept. OnChange follows a real change of the accepted number, so typing
 * alone stays silent until editing finishes, unless FImmediatePost is on.
 */
#include "SpinEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(true);
    lineEdit()->setText(QString::number(FValue));
    connect(this, &QAbstractSpinBox::editingFinished, this, &TSpinEdit::Commit);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        std::int64_t v;
        if (FImmediatePost && ParseText(v)) {
            const std::int64_t old = FValue;
            // The text stays as typed: with a minimum of 10, typing 1 stores 10 without disturbing
            // the entry.
            FValue = Clamp(v);
            if (FValue != old)
                emit OnChange(this);
        }
    });
}

std::int64_t TSpinEdit::Clamp(std::int64_t v) const {
    if (v < FMinValue)
        v = FMinValue;
    // A maximum of 0, or one below the minimum, sets no upper limit.
    if (FMaxValue != 0 && FMaxValue >= FMinValue && v > FMaxValue)
        v = FMaxValue;
    return v;
}

bool TSpinEdit::ParseText(std::int64_t& v) const {
    bool ok = false;
    const qlonglong n = QLocale::c().toLongLong(lineEdit()->text().trimmed(), &ok);
    if (ok)
        v = n;
    return ok;
}

std::int64_t TSpinEdit::AsInt64() const {
    std::int64_t v;
    // Empty text, a lone sign or a number beyond 64 bits does not parse, so the last accepted
    // number is used.
    return ParseText(v) ? Clamp(v) : FValue;
}

Variant TSpinEdit::Value() const { return Variant(qlonglong(AsInt64())); }

void TSpinEdit::SetValue(const Variant& value) { Accept(Clamp(VarToInt64(value))); }

void TSpinEdit::Accept(std::int64_t v) {
    const bool changed = v != FValue;
    FValue = v;
    const QString text = QString::number(v);
    // This runs even when the number is unchanged, turning 007 into 7, and before the signal,
    // because Value reads the text.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    if (changed)
        emit OnChange(this);
}

void TSpinEdit::Commit() { Accept(AsInt64()); }

void TSpinEdit::setMinValue(qlonglong value) {
    FMinValue = value;
    Accept(Clamp(FValue));
}

void TSpinEdit::setMaxValue(qlonglong value) {
    FMaxValue = value;
    Accept(Clamp(FValue));
}

void TSpinEdit::stepBy(int steps) {
    std::int64_t v = AsInt64();
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    // Comparing with the limit less the step avoids signed overflow: from 3 below the top, a step
    // of 10 stops at the top.
    if (steps > 0)
        v = v > top - steps ? top : v + steps;
    else
        v = v < bottom - steps ? bottom : v + steps;
    Accept(Clamp(v));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    const std::int64_t v = AsInt64();
    StepEnabled e = StepNone;
    if (FMaxValue == 0 || v < FMaxValue)
        e |= StepUpEnabled;
    if (v > FMinValue)
        e |= StepDownEnabled;
    return e;
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
    static const QRegularExpression digits(QStringLiteral("^\\s*[-+]?\\d*\\s*$"));
    return digits.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

void TSpinEdit::fixup(QString& input) const { input = QString::number(AsInt64()); }

QSize TSpinEdit::sizeHint() const {
    QSize s = QAbstractSpinBox::sizeHint();
    s.setWidth(97);
    return s;
}
