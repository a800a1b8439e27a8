#pragma once
// Error messages of the engine's own operations, shown in a message box.
// Tests divert them with the hook.

#include <QString>

#include <functional>

class QWidget;

void ShowEngineError(QWidget* parent, const QString& message);

// When set, receives the messages in place of the message box.
extern std::function<void(const QString&)> EngineErrorHook;
