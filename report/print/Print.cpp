/*
 * Prints a prepared report on a given printer or one chosen from the options, after an optional
 * dialog. The pages come from the dialog's range or else from the options' range text, and one
 * painter then draws them in turn, each with its own paper layout. Failures show a message and
 * answer false; a cancelled dialog answers false silently.
 */
#include "Print.h"

#include "EngineMessages.h"
#include "EngineResources.h"
#include "Exception.h"
#include "PageRenderer.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

// QPageSize wants the upright size, with the turn given separately: a 297 x 210 sheet becomes 210
// x 297 plus Landscape. The widths decide, not Setup.Orientation. Margins are zero because item
// positions already count from the sheet's corner.
QPageLayout LayoutOf(const TPreparedPage& page)
{
    const TPageSetup& s = page.Setup;
    const bool landscape = s.PaperWidth > s.PaperHeight;
    const QSizeF portrait = landscape ? QSizeF(s.PaperHeight, s.PaperWidth) : QSizeF(s.PaperWidth, s.PaperHeight);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

bool PrintReport(const TPreparedReport& report, const TPrintOptions& options, const QString& jobName,
                 QWidget* parent, QPrinter* injected)
{
    if (report.PageCount() == 0) {
        ShowEngineError(parent, Res("errNoPages"));
        return false;
    }
    // Filled only when no printer was passed in; an injected one stays the caller's. Declared
    // before the painter, so it is destroyed after it.
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = injected;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
        const QPrinterInfo info = options.Printer.isEmpty() || options.Printer == QLatin1String("Default")
                                      ? QPrinterInfo::defaultPrinter()
                                      : QPrinterInfo::printerInfo(options.Printer);
        if (!info.isNull())
            printer->setPrinterName(info.printerName());
    }
    printer->setDocName(jobName);
    printer->setFullPage(true); // page coordinates start at the sheet's corner
    printer->setCopyCount(std::max(1, options.Copies));
    printer->setCollateCopies(options.Collate);
    printer->setPageLayout(LayoutOf(report.Page(0)));

    std::vector<int> pages;
    if (options.ShowDialog) {
        QPrintDialog dialog(printer, parent);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        dialog.setWindowTitle(Res("prnTitle"));
        dialog.setMinMax(1, report.PageCount());
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies
                          | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The dialog counts from 1, the report from 0: pages 3 to 5 of a four-page report become 2
        // and 3.
        if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0)
            for (int n = printer->fromPage(); n <= std::min(printer->toPage(), report.PageCount()); ++n)
                pages.push_back(n - 1);
    }
    if (pages.empty()) {
        try {
            pages = ParsePageRange(options.PageNumbers, report.PageCount());
        } catch (const Exception&) {
            ShowEngineError(parent, Res("errPageRange").arg(options.PageNumbers));
            return false;
        }
    }
    // Checked after the dialog, which may have switched printers.
    if (!printer->isValid()) {
        ShowEngineError(parent, Res("prnNoPrinter"));
        return false;
    }
    // The dialog's range has been taken; the device must not skip pages again.
    printer->setPrintRange(QPrinter::AllPages);
    printer->setFromTo(0, 0);
    // The first page printed need not be page 0, and begin opens the first sheet with the layout
    // set by then.
    printer->setPageLayout(LayoutOf(report.Page(pages.front())));

    QPainter painter;
    if (!painter.begin(printer)) {
        ShowEngineError(parent, Res("prnFailed").arg(printer->printerName()));
        return false;
    }
    TPageRenderer renderer;
    // Device dots per report unit: 600 dpi gives 6.25.
    const double scale = printer->logicalDpiX() / 96.0;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // The layout applies from the next sheet, so it must be set before newPage. The first
            // sheet is already open.
            printer->setPageLayout(LayoutOf(report.Page(pages[i])));
            printer->newPage();
        }
        renderer.Render(painter, report, pages[i], scale);
    }
    painter.end();
    if (printer->printerState() == QPrinter::Error) {
        ShowEngineError(parent, Res("prnFailed").arg(printer->printerName()));
        return false;
    }
    return true;
}
