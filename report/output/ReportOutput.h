#pragma once
// What a report run leaves behind: its prepared pages, and the hook through
// which the engine shows its error list.

#include "Report.h"

#include <QStringList>

#include <functional>

class TPreparedReport;

// The pages of the last PrepareReport; null before the first one.
const TPreparedReport* PreparedPages(const TReport& report);

// Shows the engine's error list after a run that met errors. Tests replace it.
using TErrorListHook = std::function<void(const QString& reportName, const QStringList& errors)>;
void SetErrorListHook(TErrorListHook hook);
