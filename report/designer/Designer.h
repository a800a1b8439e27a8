#pragma once
// The report designer. DesignReport of the report component runs it.

#include "DesignerSettings.h"

#include <QString>

#include <functional>

class QWidget;
class TReport;

// Opens the designer on `report`, which it edits in place. Modal: returns when
// the user closes it, answering whether the report was saved to a file (its
// FileName then names that file). Not modal: shows the window and returns false.
bool RunDesigner(TReport& report, bool modal, QWidget* parent = nullptr);

// The designer's error messages go to a message box, or to this hook when set (tests).
extern std::function<void(const QString&)> DesignerErrorHook;
void ShowDesignerError(QWidget* parent, const QString& message);
