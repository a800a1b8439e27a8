#pragma once
// A whole-number spin edit over the full 64-bit range, so that a value too
// large for the program's 32-bit conversions still reaches them and raises.
// Value answers a number at any time: the number in the text when it is one,
// else the last accepted number. A number below MinValue becomes MinValue.

#include "Variant.h"

#include <QAbstractSpinBox>

#include <cstdint>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    // Qt-style setters, for the form descriptions.
    Q_PROPERTY(qlonglong MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(qlonglong MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(bool ImmediatePost READ ImmediatePost WRITE setImmediatePost)
    Q_PROPERTY(qlonglong InitialValue READ AsInt64 WRITE setInitialValue)

public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    Variant Value() const;
    void SetValue(const Variant& value); // raises EConvertError when not a number
    Variant EditValue() const { return Value(); }
    void SetEditValue(const Variant& value) { SetValue(value); }
    std::int64_t AsInt64() const;

    qlonglong MinValue() const { return FMinValue; }
    void setMinValue(qlonglong value);
    qlonglong MaxValue() const { return FMaxValue; } // 0: no maximum
    void setMaxValue(qlonglong value);
    bool ImmediatePost() const { return FImmediatePost; }
    void setImmediatePost(bool value) { FImmediatePost = value; }
    void setInitialValue(qlonglong value) { SetValue(Variant(value)); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;

signals:
    void OnChange(QObject* Sender); // the accepted value changed

protected:
    StepEnabled stepEnabled() const override;

private:
    std::int64_t Clamp(std::int64_t v) const;
    bool ParseText(std::int64_t& v) const;
    void Commit();
    void Accept(std::int64_t v);

    std::int64_t FValue = 1;
    qlonglong FMinValue = 1;
    qlonglong FMaxValue = 0;
    bool FImmediatePost = false;
};
