/*
 * Joins a line edit and a row of tool buttons, and keeps apart the text in the box and FValue, the
 * last accepted text. Typed text is validated when Enter is pressed, when the focus leaves the box
 * or when ValidateEdit is called; SetText skips validation. Accepted text goes through Accept,
 * which updates FValue and emits the change signal. Refused text is replaced by FValue, except
 * when ValidateEdit raises.
 */
#include "ButtonEdit.h"

#include "Application.h"
#include "Exception.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

TButtonEdit::TButtonEdit(QWidget* parent) : QWidget(parent), FEdit(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FEdit, 1);
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    // Focus and key events arrive at the inner box, so they have to be caught there.
    FEdit->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TButtonEdit::Text() const { return FEdit->text(); }

void TButtonEdit::SetText(const QString& value) {
    FEdit->setText(value);
    Accept(value);
}

void TButtonEdit::Accept(const QString& value) {
    // An unchanged value emits nothing, so a handler that sets the same text again does not
    // recurse. FValue is updated before the signal for the same reason.
    if (value == FValue)
        return;
    FValue = value;
    emit OnEditValueChanged(this);
}

void TButtonEdit::setButtons(const QStringList& captions) {
    qDeleteAll(FButtons);
    // The pointers are dangling after the deletion, so the list is emptied before new buttons are
    // added.
    FButtons.clear();
    FCaptions = captions;
    auto* box = static_cast<QHBoxLayout*>(layout());
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("button%1").arg(i));
        b->setText(captions[i].isEmpty() ? QStringLiteral("...") : captions[i]);
        // A click leaves the focus in the box, so it does not trigger validation before
        // OnButtonClick.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { emit OnButtonClick(this, i); });
        box->addWidget(b);
        FButtons.append(b);
    }
}

TButtonEdit::TButtonKind TButtonEdit::ButtonKind(int index) const {
    // An index out of range reads as an empty caption and reports Ellipsis.
    return FCaptions.value(index).isEmpty() ? TButtonKind::Ellipsis : TButtonKind::Text;
}

bool TButtonEdit::RunValidate(const QString& text, QString& errorText) {
    QVariant displayValue(text);
    // Starts as false, so with no handler connected every text is valid.
    bool error = false;
    errorText.clear();
    emit OnValidate(this, displayValue, errorText, error);
    return !error;
}

void TButtonEdit::AcceptTyped() {
    // Set while the handlers and the message run, so a focus change they cause does not start a
    // second validation.
    if (FInValidation)
        return;
    const QString typed = FEdit->text();
    // Unchanged text is not validated here, whereas ValidateEdit validates it every time.
    if (typed == FValue)
        return;
    QString errorText;
    FInValidation = true;
    bool valid = false;
    try {
        valid = RunValidate(typed, errorText);
    } catch (...) {
        // Left set, the flag would make the control ignore all later typing.
        FInValidation = false;
        throw;
    }
    if (!valid) {
        // Restored before the message, so the box already shows the accepted value behind it.
        FEdit->setText(FValue);
        TApplication::ShowMessageText(errorText);
        FEdit->setFocus();
        FInValidation = false;
        return;
    }
    FInValidation = false;
    Accept(typed);
}

void TButtonEdit::ValidateEdit(bool ARaiseExceptionOnError) {
    const QString current = FEdit->text();
    QString errorText;
    if (!RunValidate(current, errorText)) {
        // When raising, the refused text stays in the box and FValue is unchanged.
        if (ARaiseExceptionOnError)
            throw Exception(errorText);
        FEdit->setText(FValue);
        TApplication::ShowMessageText(errorText);
        return;
    }
    Accept(current);
}

bool TButtonEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEdit) {
        if (event->type() == QEvent::FocusOut) {
            // Leaving the box, not the window: switching to another program or
            // opening a menu validates nothing.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                AcceptTyped();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool openDefault = (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))
                || (key->key() == Qt::Key_Return && (key->modifiers() & Qt::ControlModifier));
            // Without a usable default button, Ctrl+Return falls through and accepts the text like
            // plain Return.
            if (openDefault && FDefaultButton >= 0 && FDefaultButton < FButtons.size()) {
                emit OnButtonClick(this, FDefaultButton);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                AcceptTyped();
                // Consumed, so Enter does not also press a dialog's default button.
                return true;
            }
            // Consumed only when there is typing to undo; a second Escape goes on to the usual
            // handling.
            if (key->key() == Qt::Key_Escape && FEdit->text() != FValue) {
                FEdit->setText(FValue);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
