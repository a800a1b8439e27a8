// Page building, printing, export, preview and the designer of TReport.

#include "ReportOutput.h"

#include "BuilderHost.h"
#include "Exception.h"
#include "PageBuilder.h"
#include "PreparedReport.h"
#include "ReportImpl.h"
#include "ReportObject.h"
#include "Script.h"
#include "PdfExport.h"
#include "Designer.h"
#include "Preview.h"
#include "Print.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>

#include <utility>
#include <vector>

struct TReportOutputState {
    TPreparedReport Pages;
};

namespace {

TErrorListHook& ErrorListHook() {
    static TErrorListHook hook = [](const QString& reportName, const QStringList& errors) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        QMessageBox box(QMessageBox::Warning, reportName.isEmpty() ? QStringLiteral("Errori") : reportName,
                        QStringLiteral("Durante la preparazione del report si sono verificati degli errori."),
                        QMessageBox::Ok);
        box.setDetailedText(errors.join(QLatin1Char('\n')));
        box.setInformativeText(errors.mid(0, 10).join(QLatin1Char('\n')));
        box.exec();
    };
    return hook;
}

// Events may change objects while pages are built (an overlay that grows at
// print time); the template itself must come out of a run as it went in.
class TPropertySnapshot {
public:
    explicit TPropertySnapshot(TReportObject& root) { Take(root); }
    void Restore() {
        for (auto& [object, properties] : FSaved) {
            object->ClearProperties();
            for (const auto& p : properties)
                object->SetProperty(p.Name, p.Value);
        }
    }

private:
    void Take(TReportObject& object) {
        FSaved.emplace_back(&object, object.Properties());
        for (TReportObject* child : object.Children())
            Take(*child);
    }
    std::vector<std::pair<TReportObject*, QList<TReportProperty>>> FSaved;
};

bool MentionsTotalPages(const TReportObject& object) {
    for (const auto& p : object.Properties())
        if (p.Value.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
            return true;
    for (TReportObject* child : object.Children())
        if (MentionsTotalPages(*child))
            return true;
    return false;
}

} // namespace

void SetErrorListHook(TErrorListHook hook) { ErrorListHook() = std::move(hook); }

const TPreparedReport* PreparedPages(const TReport& report) {
    const auto& out = report.Internals().Output;
    return out ? &out->Pages : nullptr;
}

bool TReport::PrepareReport(bool ClearLastReport) {
    Impl& I = *d;
    auto* host = dynamic_cast<TBuilderHost*>(I.Host.get());
    if (!host) {
        I.ResetScript();
        I.Host = std::make_unique<TBuilderHost>(*this);
        host = static_cast<TBuilderHost*>(I.Host.get());
    }
    if (!I.Output)
        I.Output = std::make_shared<TReportOutputState>();
    TPreparedReport& pages = I.Output->Pages;
    if (ClearLastReport) {
        pages.Clear();
        host->State = TBuildState();
    }

    // Always a fresh run of the script: its main block sets up what events use.
    if (!PrepareScript()) {
        if (I.Script) { // the script does not compile: nothing to build pages with
            ErrorListHook()(ReportOptions.Name, I.Errors);
            return false;
        }
        // A script language we do not run: the pages are built without it, and
        // memo expressions are still evaluated.
        I.Script = std::make_unique<TScript>(I.Host.get());
        I.Script->SetStepBudget(TReport::Impl::ScriptStepBudget);
        I.Script->Compile(QStringLiteral("begin end."));
    }
    QStringList& errors = I.Errors;
    try {
        I.Script->RunMain();
    } catch (const Exception& e) {
        errors << e.Message();
        ErrorListHook()(ReportOptions.Name, errors);
        return false;
    }

    TPropertySnapshot snapshot(I.Document.Root());
    if (MentionsTotalPages(I.Document.Root())) {
        // A first pass counts the pages that the second one numbers.
        const TBuildState start = host->State;
        TPreparedReport scratch;
        host->State.FinalPass = false;
        TPageBuilder(I, *host, host->State, scratch).Build();
        const int total = host->State.Page;
        snapshot.Restore();
        host->State = start;
        host->State.TotalPages = total;
    }
    TPageBuilder(I, *host, host->State, pages).Build();
    if (host->State.TotalPages == 0)
        host->State.TotalPages = host->State.Page;
    snapshot.Restore();
    if (!errors.isEmpty()) {
        ErrorListHook()(ReportOptions.Name, errors);
        return false;
    }
    return true;
}

namespace {

// The engine's windows belong to the window the user works in.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// The print job and the PDF title carry the report name, else the file name.
QString JobName(const TReport& report) {
    return report.ReportOptions.Name.isEmpty() ? report.FileName : report.ReportOptions.Name;
}

const TPreparedReport& PagesToShow(TReport& report) {
    if (!PreparedPages(report))
        report.PrepareReport(true);
    return *PreparedPages(report);
}

} // namespace

bool TReport::Print() {
    const TPreparedReport& pages = PagesToShow(*this);
    const TReportObject& root = d->Document.Root();
    TPrintOptions options;
    options.ShowDialog = root.BoolProperty(u"PrintOptions.ShowDialog", true);
    options.Printer = root.Property(u"PrintOptions.Printer", QStringLiteral("Default"));
    options.Copies = static_cast<int>(std::max<std::int64_t>(1, root.IntProperty(u"PrintOptions.Copies", 1)));
    return PrintReport(pages, options, JobName(*this), DialogParent());
}

bool TReport::Export(TPdfExport& filter) {
    const TPreparedReport& pages = PagesToShow(*this);
    return ExportPdf(pages, filter, JobName(*this), DialogParent());
}

void TReport::ShowPreparedReport() {
    const TPreparedReport& pages = PagesToShow(*this);
    const TReportObject& root = d->Document.Root();
    TPreviewOptions options;
    if (root.HasProperty(u"PreviewOptions.Buttons"))
        options.Buttons = TPreviewButtons(static_cast<int>(root.IntProperty(u"PreviewOptions.Buttons")));
    options.Zoom = root.RealProperty(u"PreviewOptions.Zoom", 1.0);
    options.Title = ReportOptions.Name;
    ShowPreview(pages, options, DialogParent());
}

void TReport::DesignReport(bool Modal, bool MDIChild) {
    Q_UNUSED(MDIChild); // there are no MDI windows here: the designer is a window of its own
    RunDesigner(*this, Modal, DialogParent());
}
