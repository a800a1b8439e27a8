/*
 * Routes one error text either to the installed hook or to a critical message box, never both.
 */
#include "EngineMessages.h"

#include "EngineResources.h"

#include <QMessageBox>

std::function<void(const QString&)> EngineErrorHook;

void ShowEngineError(QWidget* parent, const QString& message)
{
    if (EngineErrorHook) {
        EngineErrorHook(message);
        return;
    }
    QMessageBox::critical(parent, Res("mbError"), message);
}
