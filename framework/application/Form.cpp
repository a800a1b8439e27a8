/*
 * Gives a window its life-cycle signals, outer size limits and simple right-edge anchoring. Show,
 * move and resize events all lead to UpdateConstraints, because the frame size it subtracts can
 * change at each of them. Free runs BeforeDestruction ahead of the delete, so OnDestroy handlers
 * still see a complete form.
 */
#include "Form.h"

#include "Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() = default;

void TForm::AfterConstruction() {
    UpdateConstraints();
    try {
        emit OnCreate(this);
    } catch (...) {
        TApplication::HandleException();
    }
}

void TForm::BeforeDestruction() {
    // The flag is set before the signal, so a handler that calls back here does not fire OnDestroy
    // twice.
    if (FDestroying)
        return;
    FDestroying = true;
    hide();
    try {
        emit OnDestroy(this);
    } catch (...) {
        TApplication::HandleException();
    }
}

void TForm::Free(TForm* form) {
    if (!form)
        return;
    form->BeforeDestruction();
    delete form;
}

QSize TForm::FrameSize() const {
    if (!isVisible())
        return QSize(0, 0);
    const QSize frame = frameGeometry().size() - geometry().size();
    return QSize(std::max(0, frame.width()), std::max(0, frame.height()));
}

void TForm::UpdateConstraints() {
    // Setting a limit can resize the window, and resizeEvent calls this method again; the flag
    // ends that recursion.
    if (FInConstraints)
        return;
    FInConstraints = true;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    emit OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
    const QSize frame = FrameSize();
    const QSize minimum(std::max(0, minWidth - frame.width()), std::max(0, minHeight - frame.height()));
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    // A maximum of 0 means no limit, and a maximum below the minimum is raised to it.
    const QSize maximum(maxWidth > 0 ? std::max(minimum.width(), maxWidth - frame.width()) : QWIDGETSIZE_MAX,
                        maxHeight > 0 ? std::max(minimum.height(), maxHeight - frame.height()) : QWIDGETSIZE_MAX);
    if (maximumSize() != maximum)
        setMaximumSize(maximum);
    FInConstraints = false;
}

void TForm::AnchorRight(QWidget* control) {
    // QRect's right edge is left + width - 1. In a window 300 wide, a right edge at 289 gives a
    // margin of 10; at 400 wide resizeEvent puts it at 389.
    FAnchors.append({control, width() - control->geometry().right() - 1});
}

void TForm::UsePixelFonts() {
    auto fix = [](QWidget* w) {
        QFont f = w->font();
        if (f.pointSizeF() > 0) {
            // 9 points become 12 pixels. A font already sized in pixels reports -1 points and is
            // skipped.
            f.setPixelSize(qRound(f.pointSizeF() * 96.0 / 72.0));
            w->setFont(f);
        }
    };
    fix(this);
    for (QWidget* child : findChildren<QWidget*>())
        if (child->testAttribute(Qt::WA_SetFont))
            fix(child);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred on the first show only, so later shows keep the user's position.
    if (FCenterOnScreen && !FCentered && isWindow()) {
        FCentered = true;
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize outer = frameGeometry().size();
            move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
        }
    }
    UpdateConstraints();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const TAnchor& a : FAnchors) {
        QRect g = a.Control->geometry();
        g.setRight(width() - a.RightMargin - 1);
        a.Control->setGeometry(g);
    }
    UpdateConstraints();
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager adds the frame after the first show; it shows up here.
    UpdateConstraints();
}
