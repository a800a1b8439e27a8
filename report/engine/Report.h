#pragma once
// The report component: a template (pages, bands, views, script, datasets)
// and the operations the program calls on it. Templates are the engine's
// XML ".fr3" files.

#include "Variant.h"

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TMemTable;
class TPdfExport;

// Exposes an in-memory table to templates under a user name ("dataset").
// Every bridge registers itself in a process-wide list while it lives;
// reports find their datasets there by name.
class TReportDataSet {
public:
    TReportDataSet();
    ~TReportDataSet();
    TReportDataSet(const TReportDataSet&) = delete;
    TReportDataSet& operator=(const TReportDataSet&) = delete;

    QString UserName;
    TMemTable* DataSet = nullptr;
    bool CloseDataSource = false;
    bool BCDToCurrency = false;

    static TReportDataSet* Find(const QString& userName); // case-insensitive
    // Changes whenever a bridge comes or goes, so lookups can be cached safely.
    static quint64 Generation();
};

class TReport : public QObject {
    Q_OBJECT
public:
    explicit TReport(QObject* parent = nullptr);
    ~TReport() override;

    // --- templates
    // Replaces the whole content with the template read from the stream's position.
    void LoadFromStream(QIODevice& stream);
    // Clears the report, reads the file if it exists, answers whether it existed.
    // A missing file raises only when ExceptionIfNotFound is true.
    bool LoadFromFile(const QString& fileName, bool ExceptionIfNotFound = false);
    void SaveToStream(QIODevice& stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                      bool UseGetAncestor = false) const;
    void SaveToFile(const QString& fileName) const; // atomic
    void Clear(); // empty report: no pages, no datasets, an empty main block

    QString FileName;

    struct TReportOptions {
        QString Name;
    } ReportOptions;

    // --- script
    // Compiles the script without running its main block; errors go to Errors().
    bool PrepareScript();
    // Evaluates an expression (a function name such as "LinesPerRecord") in the
    // report's script. Raises Exception when it cannot be evaluated.
    Variant Calc(const QString& expression);

    // --- output
    // Builds the pages from the datasets; answers false when the engine met errors.
    bool PrepareReport(bool ClearLastReport = true);
    bool Print();                      // true when printing went ahead
    bool Export(TPdfExport& filter);   // true when the export went ahead
    void ShowPreparedReport();         // modal preview of the prepared pages
    void DesignReport(bool Modal = true, bool MDIChild = false);

    const QStringList& Errors() const;

    struct Impl;
    Impl& Internals() const { return *d; } // for the engine's own parts

private:
    std::unique_ptr<Impl> d;
};
