/*
 * Prints small card reports through PrintReport and inspects the resulting PDF files with pdfinfo
 * and pdftotext. The fixture hands PrintReport its own QPrinter, set to write a PDF into a
 * temporary folder, and collects engine errors in messages through the global EngineErrorHook.
 * Dialog cases arm a handler with Drive::WhenModal before printing, because the open dialog holds
 * up the call. The last case passes no printer, goes through a real print queue and waits for the
 * file to appear.
 */
#include "CardPages.h"
#include "Drive.h"
#include "EngineMessages.h"
#include "Print.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString JobName = QStringLiteral("Cartelle della Quarnel");

// Returns the trimmed text after "field:" on its line of pdfinfo's output. Without such a line it
// returns a null string, which the queue test takes to mean that the file cannot be read yet. The
// field becomes part of the pattern, so it must hold no regular expression characters.
QString Info(const QString& file, const QString& field)
{
    const QString out = Drive::Run(QStringLiteral("pdfinfo"), {file});
    const auto m = QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption)
                       .match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// dir is declared first and so destroyed last, after the printer that writes into it.
class Print : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CardPages::Build(report, 3);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("stampa.pdf")));
        EngineErrorHook = [this](const QString& m) { messages << m; };
    }
    // The hook captures this, so it must be cleared before the fixture object goes away.
    void TearDown() override { EngineErrorHook = nullptr; }

    QTemporaryDir dir;
    TPreparedReport report;
    QPrinter printer{QPrinter::HighResolution};
    QStringList messages;
};

} // namespace

TEST_F(Print, WithoutDialogPrintsThePagesUnderTheJobName)
{
    TPrintOptions options;
    options.ShowDialog = false;
    ASSERT_TRUE(PrintReport(report, options, JobName, nullptr, &printer));
    EXPECT_EQ(Info(printer.outputFileName(), QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(Info(printer.outputFileName(), QStringLiteral("Title")), JobName);
    // A4 in points is 210 / 25.4 * 72 = 595 by 297 / 25.4 * 72 = 842. Keeping nine characters
    // drops the unit that follows.
    EXPECT_EQ(Info(printer.outputFileName(), QStringLiteral("Page size")).left(9), QStringLiteral("595 x 842"));
    const QString text = Drive::Run(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    // Six cards on each of three pages make 18 the last card, so finding it shows that printing
    // reached the end.
    EXPECT_TRUE(text.contains(QStringLiteral("cartella # 18")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Print, PageRangeChoosesPages)
{
    TPrintOptions options;
    options.ShowDialog = false;
    // Page numbers count from 1 here: pages 2 and 3 hold cards 7 to 18, so card 6 must be missing
    // and card 7 present.
    options.PageNumbers = QStringLiteral("2-3");
    ASSERT_TRUE(PrintReport(report, options, JobName, nullptr, &printer));
    EXPECT_EQ(Info(printer.outputFileName(), QStringLiteral("Pages")), QStringLiteral("2"));
    const QString text = Drive::Run(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    EXPECT_FALSE(text.contains(QStringLiteral("cartella # 6\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("cartella # 7")));

    // The report has only three pages, so nothing is selected: the call returns false and raises
    // one error message.
    options.PageNumbers = QStringLiteral("4");
    EXPECT_FALSE(PrintReport(report, options, JobName, nullptr, &printer));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(Print, CancelInThePrintDialogPrintsNothing)
{
    TPrintOptions options;
    // Without this flag, a call that failed before showing the dialog would look the same as a
    // cancel.
    bool shown = false;
    Drive::WhenModal<QPrintDialog>({}, [&](QPrintDialog* d) {
        shown = true;
        d->reject();
    });
    EXPECT_FALSE(PrintReport(report, options, JobName, nullptr, &printer));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(QFile::exists(printer.outputFileName()));
}

TEST_F(Print, ConfirmedPrintDialogPrints)
{
    TPrintOptions options;
    const QString file = printer.outputFileName();
    // The dialog's widgets are looked up by object name, and a step is skipped where its widget is
    // absent.
    Drive::WhenModal<QPrintDialog>({}, [file](QPrintDialog* d) {
        // Choose "Print to File (PDF)", the last entry, when printers are installed too.
        if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers")))
            printers->setCurrentIndex(printers->count() - 1);
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(file);
        d->accept();
    });
    ASSERT_TRUE(PrintReport(report, options, JobName, nullptr, &printer));
    // Accepting the dialog can change the printer's settings, so the path is confirmed before the
    // file is read.
    ASSERT_EQ(printer.outputFileName(), file);
    EXPECT_EQ(Info(printer.outputFileName(), QStringLiteral("Pages")), QStringLiteral("3"));
}

// Through a real CUPS queue that writes PDF files (tools/ci-cups-setup).
TEST(PrintCups, JobReachesTheQueueWithItsNameAndPages)
{
    // A machine with no running scheduler, or without this queue, skips the test instead of
    // failing it.
    const QString queue = QStringLiteral("QuarnelPDF");
    if (!Drive::Run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("is running")))
        GTEST_SKIP() << "no CUPS scheduler";
    if (!Drive::Run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}).contains(queue))
        GTEST_SKIP() << "no queue " << queue.toStdString();

    // A title of its own, to know the file; cups-pdf names files after job titles.
    const QString title = QStringLiteral("%1 %2").arg(JobName).arg(QDateTime::currentMSecsSinceEpoch());
    // Spaces turn into underscores in the file name: a title "Cartelle della Quarnel 123" is
    // looked for as "Cartelle_della_Quarnel_123*.pdf".
    QString fileStem = title;
    fileStem.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QStringList folders = {QDir::homePath() + QStringLiteral("/PDF"),
                                 QStringLiteral("/var/spool/cups-pdf/ANONYMOUS"),
                                 QStringLiteral("/var/spool/cups-pdf/") + qEnvironmentVariable("USER")};

    TPreparedReport report;
    CardPages::Build(report, 3);
    TPrintOptions options;
    options.ShowDialog = false;
    options.Printer = queue;
    ASSERT_TRUE(PrintReport(report, options, title, nullptr));

    QString output;
    QElapsedTimer clock;
    clock.start();
    // The queue writes the file in its own time, so the folders are polled every 200 ms for up to
    // 60 seconds. Finding the name is not enough: the next loop allows another 50 * 200 ms = 10
    // seconds for pdfinfo to read a page count.
    while (output.isEmpty() && clock.elapsed() < 60000) {
        for (const QString& folder : folders)
            for (const QString& name : QDir(folder).entryList({fileStem + QStringLiteral("*.pdf")}, QDir::Files))
                output = QDir(folder).filePath(name);
        if (output.isEmpty())
            QThread::msleep(200);
    }
    ASSERT_FALSE(output.isEmpty()) << "no cups-pdf output for " << title.toStdString();
    // The job is listed as completed once the file is complete.
    for (int i = 0; i < 50 && Info(output, QStringLiteral("Pages")).isEmpty(); ++i)
        QThread::msleep(200);
    EXPECT_EQ(Info(output, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_FALSE(Drive::Run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                        QStringLiteral("-o"), queue})
                     .isEmpty());
    // The output lies outside the test's own temporary folders, so nothing else here would remove
    // it.
    QFile::remove(output);
}

int main(int argc, char** argv)
{
    // Must come before QApplication, which reads the platform choice as it is built.
    Drive::UseOffscreenPlatform();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
