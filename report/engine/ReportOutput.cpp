// Page building, printing, export, preview and the designer.

#include "Report.h"

#include "Exception.h"
#include "ReportImpl.h"

namespace {

// The noreturn mark lets the functions below that answer bool end with this call: the compiler
// knows control does not come back, so it expects no return statement after it.
[[noreturn]] void NotYet()
{
    throw Exception(QStringLiteral("Funzione non ancora disponibile"));
}

} // namespace

bool TReport::PrepareReport(bool ClearLastReport)
{
    Q_UNUSED(ClearLastReport);
    NotYet();
}

bool TReport::Print()
{
    NotYet();
}

bool TReport::Export(TPdfExport& filter)
{
    Q_UNUSED(filter);
    NotYet();
}

void TReport::ShowPreparedReport()
{
    NotYet();
}

void TReport::DesignReport(bool Modal, bool MDIChild)
{
    Q_UNUSED(Modal);
    Q_UNUSED(MDIChild);
    NotYet();
}
