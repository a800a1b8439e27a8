#pragma once
// A whole template: the root report object with its pages, bands and views,
// its dataset list, variables, styles and script.

#include "ReportObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TReportDatasetRef {
    QString DataSet;     // the host's component name
    QString DataSetName; // the name expressions use
    bool operator==(const TReportDatasetRef&) const = default;
};

struct TReportVariable {
    QString Name;  // a name starting with a blank is a category header
    QString Value; // an expression, often a quoted literal; may be empty
    bool IsCategory() const { return Name.startsWith(QLatin1Char(' ')); }
    bool operator==(const TReportVariable&) const = default;
};


class TReportDocument {
public:
    TReportDocument(); // an empty report
    ~TReportDocument();
    TReportDocument(const TReportDocument&) = delete;
    TReportDocument& operator=(const TReportDocument&) = delete;

    static const QString& ReportClassName(); // "TfrxReport"
    static const QString& EmptyScript();      // an empty main block

    // No pages, no datasets, no variables; the script is an empty main block.
    void Clear();

    TReportObject& Root() { return *FRoot; }
    const TReportObject& Root() const { return *FRoot; }
    void SetRoot(std::unique_ptr<TReportObject> root);
    std::unique_ptr<TReportObject> TakeRoot(); // leaves an empty report behind

    // --- pages and objects
    std::vector<TReportObject*> Pages() const;       // every page, stored order
    std::vector<TReportObject*> ReportPages() const; // pages that print
    TReportObject* DataPage() const;
    TReportObject* FindObject(QStringView name) const; // case-insensitive, whole tree
    // Bands of a page of one kind (None: all bands), in stored order.
    static std::vector<TReportObject*> Bands(const TReportObject& page, TBandKind kind = TBandKind::None);
    // All bands of a page sorted by their design top (stable for equal tops).
    static std::vector<TReportObject*> BandsByTop(const TReportObject& page);

    // --- report-level settings
    QString Version() const { return FRoot->Property(u"Version"); }
    QString ScriptLanguage() const { return FRoot->Property(u"ScriptLanguage"); }
    QString ScriptText() const { return FRoot->Property(u"ScriptText.Text"); }
    void SetScriptText(const QString& text) { FRoot->SetProperty(QStringLiteral("ScriptText.Text"), text); }
    QString ReportName() const { return FRoot->Property(u"ReportOptions.Name"); }
    void SetReportName(const QString& name);
    bool IsInherited() const; // root not resolved against its parent report

    QList<TReportDatasetRef> Datasets() const;
    void SetDatasets(const QList<TReportDatasetRef>& datasets);
    QList<TReportVariable> Variables() const;
    void SetVariables(const QList<TReportVariable>& variables);
    std::vector<TReportObject*> Styles() const; // <item> objects of Styles
    TReportObject* Style(QStringView name) const;

    // Notes from loading that are not errors (an inherited report whose parent was not found).
    QStringList Warnings;

private:
    TReportObject* Collection(const char* name) const;
    TReportObject& EnsureCollection(const char* name);

    std::unique_ptr<TReportObject> FRoot;
};
