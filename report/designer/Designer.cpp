/*
 * Runs the designer window in one of two ways: freestanding, where it deletes itself on close, or
 * application-modal inside a local event loop that ends at the Closed signal. Error messages pass
 * through the hook first.
 */
#include "Designer.h"

#include "DesignerTexts.h"
#include "DesignerWindow.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

std::function<void(const QString&)> DesignerErrorHook;

void ShowDesignerError(QWidget* parent, const QString& message)
{
    if (DesignerErrorHook) {
        DesignerErrorHook(message);
        return;
    }
    QMessageBox::critical(parent, DText("dsgError"), message);
}

bool RunDesigner(TReport& report, bool modal, QWidget* parent)
{
    if (!modal) {
        auto* window = new TDesignerWindow(report, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return false;
    }
    TDesignerWindow window(report, parent);
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&window, &TDesignerWindow::Closed, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    // Read here because the window is a local and dies with this return.
    return window.Saved();
}
