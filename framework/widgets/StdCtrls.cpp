/*
 * Adapts Qt controls to signals that carry their sender, and adds focus and sizing behaviour. A
 * radio button recomputes the tab stops of its whole group when it toggles or is polished, and a
 * label refits its width after a change of caption, font or AutoSize.
 */
#include "StdCtrls.h"

#include <QEvent>

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { emit OnClick(this); });
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        UpdateTabStops();
        if (on)
            emit OnClick(this);
    });
}

bool TRadioButton::event(QEvent* e) {
    if (e->type() == QEvent::Polish)
        UpdateTabStops();
    return QRadioButton::event(e);
}

void TRadioButton::UpdateTabStops() {
    if (!autoExclusive() || !parentWidget())
        return;
    QList<QRadioButton*> group;
    bool anyChecked = false;
    for (QRadioButton* b : parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive()) {
            group.append(b);
            anyChecked = anyChecked || b->isChecked();
        }
    // With nothing selected, going on would make every button click-only and Tab could not reach
    // the group.
    if (!anyChecked)
        return;
    for (QRadioButton* b : group)
        b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

TTextEdit::TTextEdit(QWidget* parent) : QLineEdit(parent) {}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::setAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetCaption(const QString& value) {
    setText(value);
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    if (FAutoSize)
        resize(sizeHint().width(), height());
}

bool TLabel::event(QEvent* e) {
    // The base class handles the event first, so that the size hint is measured with the new font.
    const bool result = QLabel::event(e);
    if (e->type() == QEvent::Polish || e->type() == QEvent::FontChange)
        AdjustBounds();
    return result;
}

THtmlLabel::THtmlLabel(QWidget* parent) : QLabel(parent) {
    // Text is parsed as HTML even when it holds no tags.
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
}
