#pragma once
// Turns a template and its datasets into prepared pages: the band model
// (overlay, page header and footer, report title and summary, data bands with
// their headers, footers, groups, details, children and columns), the script's
// events, and memo texts evaluated record by record.

#include "BuilderHost.h"
#include "ReportImpl.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class TPreparedReport;
class TReportObject;
struct TItemStyle;

class TPageBuilder {
public:
    TPageBuilder(TReport::Impl& report, TBuilderHost& host, TBuildState& state, TPreparedReport& pages);
    ~TPageBuilder();

    // Builds every report page; errors met on the way go to the report's list.
    void Build();

private:
    struct TDataNode; // a data band with what belongs to it
    struct TPageLayout;
    struct TAggregate;
    // What a run reads of an object again and again, kept until the script changes it.
    struct TObjectPlan {
        quint64 Changes = ~0ull;
        bool Visible = true;
        QString BeforePrint, AfterPrint;
        void* Sender = nullptr;
        bool Memo = false;
        bool AllowExpressions = true;
        QString Text, DataField, DataSet;
        QRectF Bounds;
        std::unique_ptr<TItemStyle> Style;
    };
    TObjectPlan& Plan(TReportObject& object);

    void BuildPage(TReportObject& page);
    void StartPage();
    void EndPage();
    void PrintDataNode(TDataNode& node);
    void PrintRecordBand(TReportObject& band);
    void FinishColumns();
    // Prints a band in the flow (a new page first when it does not fit).
    void PrintFlowBand(TReportObject* band);
    void PrintBandAt(TReportObject& band, double x, double y, bool decoration);
    void PrintView(TReportObject& view, double x, double y, bool decoration);
    void EmitMemo(TReportObject& view, const QRectF& rect, std::uint8_t flags);
    double BandHeight(TReportObject& band);
    bool Fire(TReportObject& object, const char* event);
    bool Visible(TReportObject& object);
    QString ExpandText(TReportObject& view, const QString& text);
    void CollectAggregates();
    void Accumulate(const TReportObject& dataBand);
    void ResetAggregatesUsedBy(const TReportObject& band);
    QString SubstituteAggregates(const QString& text, const TReportObject& view);
    void Error(const QString& message);

    TReport::Impl& FReport;
    TBuilderHost& FHost;
    TBuildState& FState;
    TPreparedReport& FPages;
    std::unique_ptr<TPageLayout> FLayout;
    std::vector<std::unique_ptr<TAggregate>> FAggregates;
    QHash<QString, bool> FErrorsSeen;
    std::unordered_map<const TReportObject*, TObjectPlan> FPlans;
    int FColumn = 0;          // column of the next record of a multi-column band
    double FRowHeight = 0;    // height of the band row being filled
    TReportObject* FColumnBand = nullptr;
    bool FFirstPageOfReport = true;
    bool FStarted = false;    // a page of the current report page is open
};

// Converts a model colour to the prepared pages' colour; transparent for clNone.
unsigned int PreparedColor(int reportColor);
