// Times a whole report run on any template: card table filled with generated
// series, pages built by the engine, PDF written without dialogs. The baseline
// draws the same page items straight onto a QPdfWriter with plain QPainter calls.
// Usage: bench_engine TEMPLATE SERIES OUTPUT.pdf [engine|baseline|prepare]
// Prints seconds and peak memory; run the modes as separate processes.

#include "CardTable.h"
#include "PdfExport.h"
#include "PreparedReport.h"
#include "Report.h"
#include "ReportOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <sys/resource.h>

#include <cstdio>

namespace {

double PeakMb() {
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and does
    // not fall when memory is freed.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Plain drawing of the items: text, frames and lines, nothing the engine adds.
void DrawDirect(const TPreparedReport& pages, QPdfWriter& writer) {
    QPainter p(&writer);
    // Item coordinates are in 1/96 inch. At 1200 dpi the factor is 12.5, so 96 units become 1200
    // device units.
    const double s = writer.resolution() / 96.0;
    QFont font;
    for (int page = 0; page < pages.PageCount(); ++page) {
        // The painter has already opened the first page, so a new one is needed only from the
        // second on.
        if (page > 0)
            writer.newPage();
        for (const auto& item : pages.Items(page)) {
            const auto& st = pages.Style(item);
            const QRectF r(item.X * s, item.Y * s, item.W * s, item.H * s);
            p.setPen(QPen(QColor::fromRgba(st.FrameColor), st.FrameWidth * s));
            // A line runs along the diagonal of its rectangle; zero width or height makes it
            // vertical or horizontal.
            if (item.Kind == TItemKind::Line) {
                p.drawLine(r.topLeft(), r.bottomRight());
                continue;
            }
            if (st.FrameSides)
                p.drawRect(r);
            const QString& text = pages.Text(item);
            if (text.isEmpty())
                continue;
            font.setFamily(st.Font.Name);
            // The product is truncated to an integer, and Qt rejects a pixel size of 0, hence the
            // lower bound of 1.
            font.setPixelSize(std::max(1, int(st.Font.Size * s)));
            font.setBold(st.Font.Style & FontBold);
            font.setItalic(st.Font.Style & FontItalic);
            p.setFont(font);
            p.setPen(QColor::fromRgba(st.TextColor));
            if (st.Rotation == 90) {
                p.save();
                // The origin moves to the bottom left corner and the axes turn counter-clockwise,
                // so width and height swap: an item 20 wide and 100 high is drawn into a box of
                // 100 by 20.
                p.translate(r.left(), r.bottom());
                p.rotate(-90);
                p.drawText(QRectF(0, 0, r.height(), r.width()), Qt::AlignHCenter | Qt::AlignTop, text);
                p.restore();
            } else {
                p.drawText(r, Qt::AlignCenter, text);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this variable while the application object is constructed, so it must be set
    // before. A value chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TEMPLATE SERIES OUTPUT.pdf [engine|baseline|prepare]\n", argv[0]);
        return 2;
    }
    // A mode other than engine or baseline, such as prepare, writes no PDF and reports a write
    // time of 0.
    const QString mode = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("engine");
    SetErrorListHook([](const QString&, const QStringList& errors) {
        for (const auto& e : errors)
            std::fprintf(stderr, "%s\n", qPrintable(e));
    });
    // Filled before the timer starts, and declared before the report so that it is destroyed after
    // it.
    TCardTable cards;
    cards.Fill(QByteArray(argv[2]).toInt());

    TReport report;
    report.LoadFromFile(QString::fromLocal8Bit(argv[1]), true);
    report.ReportOptions.Name = QStringLiteral("Cartelle della Quarnel");
    QElapsedTimer timer;
    // Loading the template is already done and does not count towards the prepare time.
    timer.start();
    report.PrepareReport(true);
    const double prepared = timer.elapsed() / 1000.0;
    const TPreparedReport& pages = *PreparedPages(report);

    double written = 0;
    if (mode == QLatin1String("engine")) {
        TPdfExport pdf;
        pdf.ShowDialog = false;
        pdf.ShowProgress = false;
        pdf.FileName = QString::fromLocal8Bit(argv[3]);
        timer.restart();
        if (!report.Export(pdf))
            return 1;
        written = timer.elapsed() / 1000.0;
    } else if (mode == QLatin1String("baseline")) {
        QPdfWriter writer(QString::fromLocal8Bit(argv[3]));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        timer.restart();
        // The painter is local to DrawDirect and ends when it returns, so finishing the PDF falls
        // inside the measured time.
        DrawDirect(pages, writer);
        written = timer.elapsed() / 1000.0;
    }
    std::printf("%s: %d pages, %zu items, prepare %.2f s, write %.2f s, pages %.1f MB, peak %.1f MB\n",
                qPrintable(mode), pages.PageCount(), pages.ItemCount(), prepared, written,
                pages.MemoryUsage() / 1048576.0, PeakMb());
    return 0;
}
