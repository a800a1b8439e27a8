#pragma once
// A one-line text box with buttons at its right end.
//
// The box holds an accepted value (EditValue) and the text being typed
// (EditText). A typed text is accepted on Enter or when the box loses the
// focus: OnValidate runs first; when it reports an error the message is shown,
// the text goes back to the accepted value and the focus stays. A value that
// really changes, typed or set from code, fires OnEditValueChanged; setting
// the value the box already holds fires nothing.

#include "Variant.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;

class TButtonEdit : public QWidget {
    Q_OBJECT
    // One entry per button, left to right; an empty entry is an ellipsis button.
    Q_PROPERTY(QStringList Buttons READ Buttons WRITE setButtons)
    Q_PROPERTY(int DefaultButton READ DefaultButton WRITE setDefaultButton)
    Q_PROPERTY(QString Text READ Text WRITE setText)

public:
    enum class TButtonKind { Ellipsis, Text };

    explicit TButtonEdit(QWidget* parent = nullptr);

    QString Text() const;           // what the box shows
    void SetText(const QString& value);
    void setText(const QString& value) { SetText(value); }
    QString EditText() const { return Text(); }
    Variant EditValue() const { return Variant(FValue); }
    void SetEditValue(const Variant& value) { SetText(value.toString()); }

    // Validates the current text, edited or not. On an error: raises
    // Exception(ErrorText) when asked to, else shows it. A valid pending text
    // is accepted.
    void ValidateEdit(bool ARaiseExceptionOnError);

    QStringList Buttons() const { return FCaptions; }
    void setButtons(const QStringList& captions);
    int ButtonCount() const { return int(FButtons.size()); }
    QToolButton* Button(int index) const { return FButtons.value(index); }
    TButtonKind ButtonKind(int index) const;
    int DefaultButton() const { return FDefaultButton; }
    void setDefaultButton(int index) { FDefaultButton = index; }
    QLineEdit* LineEdit() const { return FEdit; }

signals:
    void OnButtonClick(QObject* Sender, int AButtonIndex);
    void OnValidate(QObject* Sender, QVariant& DisplayValue, QString& ErrorText, bool& Error);
    void OnEditValueChanged(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunValidate(const QString& text, QString& errorText);
    void AcceptTyped();
    void Accept(const QString& value);

    QLineEdit* FEdit;
    QList<QToolButton*> FButtons;
    QStringList FCaptions;
    QString FValue;
    int FDefaultButton = 0;
    bool FInValidation = false;
};
