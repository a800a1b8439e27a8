// Stand-in for the report engine while its library is not part of the build:
// templates are kept as bytes, the script answers nothing, output never goes ahead.
#include "Report.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {
// A static inside the function is made on first use, so a data set can register however early it
// is constructed.
QList<TReportDataSet*>& DataSets() {
    static QList<TReportDataSet*> list;
    return list;
}
} // namespace

TReportDataSet::TReportDataSet() { DataSets().append(this); }
TReportDataSet::~TReportDataSet() { DataSets().removeAll(this); }

// Ignores case; among equal names the set created first wins.
TReportDataSet* TReportDataSet::Find(const QString& userName) {
    for (TReportDataSet* d : DataSets())
        if (d->UserName.compare(userName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

struct TReport::Impl {
    QByteArray content;
    QStringList errors;
};

TReport::TReport(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}
TReport::~TReport() = default;

// Reads from the current position, so the caller has to rewind a buffer it has just written.
void TReport::LoadFromStream(QIODevice& stream) { d->content = stream.readAll(); }

// The old content goes before the file is tried, so a failed load leaves an empty report.
bool TReport::LoadFromFile(const QString& fileName, bool ExceptionIfNotFound) {
    Clear();
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        if (ExceptionIfNotFound)
            throw EStreamError(QStringLiteral("Il file %1 non esiste").arg(fileName));
        return false;
    }
    d->content = file.readAll();
    return true;
}

void TReport::SaveToStream(QIODevice& stream, bool, bool, bool) const { stream.write(d->content); }

void TReport::SaveToFile(const QString& fileName) const {
    QFile file(fileName);
    // A short write counts as a failure too, not just a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(d->content) != d->content.size())
        throw EStreamError(QStringLiteral("Impossibile scrivere %1").arg(fileName));
}

void TReport::Clear() { d->content.clear(); }
bool TReport::PrepareScript() { return true; }

// Raises for whatever is asked, so the window's FillData settles on 3 lines per record.
Variant TReport::Calc(const QString& expression) {
    throw Exception(QStringLiteral("Identificatore sconosciuto: %1").arg(expression));
}

bool TReport::PrepareReport(bool) { return true; }
// With false here and in Export, the window's click handlers return before they move the start
// number.
bool TReport::Print() { return false; }
bool TReport::Export(TPdfExport&) { return false; }
void TReport::ShowPreparedReport() {}
void TReport::DesignReport(bool, bool) {}
const QStringList& TReport::Errors() const { return d->errors; }
