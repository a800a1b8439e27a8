// Exports runs of "1x6"-like pages to PDF two ways, each in a child process
// of its own so that peak memory is measured per way:
//   prepared  - pages built as prepared pages, exported by ExportPdf
//   baseline  - the same drawing straight onto a QPdfWriter with QPainter
// Usage: bench_render [pages...]   (default 1000 and 4000)

#include "CardPages.h"
#include "PdfExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using CardPages::Cm;

// Scales a rectangle's position and size by the same factor.
QRectF Px(const QRectF& units, double s)
{
    return QRectF(units.x() * s, units.y() * s, units.width() * s, units.height() * s);
}

// Draws one page the way a hand-written report would: QPainter calls only.
void PaintPageDirect(QPainter& p, int page, double s)
{
    // Six cards to a page: page 0 starts at card 1, page 2 at card 13.
    const int firstCard = 1 + 6 * page;
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(int(35 * s));
    title.setBold(true);
    title.setItalic(true);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(int(13 * s));
    QFont cell(QStringLiteral("Arial"));
    cell.setPixelSize(int(37 * s));
    cell.setBold(true);
    p.setPen(QPen(Qt::black, s));

    // Draws text reading upwards: the origin goes to the bottom left corner, the axes turn, and
    // the text box takes the rectangle's height as its width, less a small inset. Save and restore
    // keep the turn from affecting later drawing.
    auto rotated = [&](const QRectF& r, const QString& text, int flags) {
        p.save();
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
        p.drawText(QRectF(2 * s, 1 * s, r.height() - 4 * s, r.width() - 2 * s), flags, text);
        p.restore();
    };
    p.setFont(title);
    rotated(Px(QRectF(1.8 * Cm, 1.0 * Cm, 1.3 * Cm, 29.7 * Cm), Cm), QStringLiteral("Tombola"),
            Qt::AlignHCenter | Qt::AlignTop);
    p.setFont(small);
    p.drawText(Px(QRectF(1.0 * Cm, 1.0 * Cm, 19.0 * Cm, 0.5 * Cm), s), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Stampa Quarnel"));
    for (int card = 0; card < 6; ++card) {
        p.setFont(cell);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 9; ++c) {
                const QRectF box = Px(CardPages::CellRect(card, r, c), s);
                p.drawRect(box);
                // A cell number of 0 stands for an empty cell, which gets its frame but no text.
                if (const int n = CardPages::CellNumber(card, r, c))
                    p.drawText(box, Qt::AlignCenter, QString::number(n));
            }
        // The terms are top margin, heading, card pitch and gap. Card 2 starts at 1.0 + 0.5 + 8.8
        // + 0.1 = 10.4 cm.
        const double top = (1.0 + 0.5 + 4.4 * card + 0.1) * Cm;
        p.setFont(small);
        // The strips lie at 4.2 and 17.3 cm; the test against 10 tells the left one, with the card
        // number, from the right one, with the series number.
        for (double left : {1.0 + 3.2, 1.0 + 16.3}) {
            const QRectF strip = Px(QRectF(left * Cm, top, 0.5 * Cm, 4.2 * Cm), s);
            p.drawRect(strip);
            rotated(strip,
                    left < 10 ? QStringLiteral("cartella # %1").arg(firstCard + card)
                              : QStringLiteral("serie # %1").arg(page + 1),
                    Qt::AlignLeft | Qt::AlignTop);
        }
    }
    p.drawText(Px(QRectF(1.0 * Cm, 28.2 * Cm, 19.0 * Cm, 0.5 * Cm), s), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Stampa Quarnel"));
}

bool RunBaseline(int pages, const QString& file)
{
    // File, writer and painter are declared in this order so that they are destroyed in reverse,
    // each before the device it writes to.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&out);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
    writer.setResolution(960);
    // Zero margins make the coordinates count from the edge of the paper. The layout is set before
    // the painter opens the first page.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(QStringLiteral("Cartelle della Quarnel"));
    QPainter p(&writer);
    const double s = writer.logicalDpiX() / 96.0;
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        PaintPageDirect(p, i, s);
    }
    // Ending the painter explicitly completes the document inside the timed span and lets a
    // failure reach the caller.
    return p.end();
}

// Building the pages is timed together with the export, so the result compares with the baseline,
// which draws and writes in one pass.
bool RunPrepared(int pages, const QString& file)
{
    TPreparedReport report;
    CardPages::Build(report, pages);
    TPdfExport settings;
    settings.ShowDialog = false;
    settings.ShowProgress = false;
    settings.FileName = file;
    settings.Subject = QStringLiteral("Cartelle della quarnel");
    return ExportPdf(report, settings, QStringLiteral("Cartelle della Quarnel"), nullptr);
}

// Seconds is -1 when the child sent no time. Ok requires a normal exit with status 0.
struct TResult {
    double Seconds = 0;
    long PeakKb = 0;
    qint64 Bytes = 0;
    bool Ok = false;
};

// The child's results come back three ways: the time through the pipe, success through the exit
// status and peak memory through wait4.
TResult Measure(const char* way, int pages, int argc, char** argv)
{
    // The name is built before the fork, so parent and child agree on it; the process id is the
    // parent's.
    const QString file = QDir::temp().filePath(QStringLiteral("bench_render_%1_%2.pdf").arg(way).arg(getpid()));
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        QApplication app(argc, argv);
        QElapsedTimer clock;
        // Started after the application object exists, which keeps Qt's start-up out of the time.
        clock.start();
        const bool ok = way[0] == 'p' ? RunPrepared(pages, file) : RunBaseline(pages, file);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (write(pipeFd[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(3);
        // _exit skips the flushing of stdio buffers inherited from the parent; a normal exit could
        // print the table heading a second time when output goes to a file.
        _exit(ok ? 0 : 1);
    }
    // The parent must drop its write end, or the read below would wait forever for a child that
    // died without writing.
    close(pipeFd[1]);
    TResult r;
    if (read(pipeFd[0], &r.Seconds, sizeof r.Seconds) != sizeof r.Seconds)
        r.Seconds = -1;
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    r.PeakKb = usage.ru_maxrss;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.Bytes = QFileInfo(file).size();
    QFile::remove(file);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 4000};
    std::printf("%-9s %6s %9s %10s %10s %7s\n", "way", "pages", "seconds", "peak MB", "file MB", "ratio");
    for (int pages : counts) {
        // With a count of 1 the child's QApplication sees only the program name, not the page
        // counts.
        const TResult base = Measure("baseline", pages, 1, argv);
        const TResult prep = Measure("prepared", pages, 1, argv);
        // The ratio is relative to the baseline: 2 s against 4 s prints 0.50, and the baseline
        // itself prints 1.00.
        for (const auto& [name, r] : {std::pair{"baseline", base}, std::pair{"prepared", prep}})
            std::printf("%-9s %6d %9.2f %10.1f %10.1f %7.2f%s\n", name, pages, r.Seconds, r.PeakKb / 1024.0,
                        r.Bytes / 1048576.0, r.Seconds / base.Seconds, r.Ok ? "" : "  FAILED");
    }
    return 0;
}
