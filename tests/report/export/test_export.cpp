/*
 * Exports a small prepared report to PDF and inspects the files with the external tools pdfinfo
 * and pdftotext, so the result is judged by independent readers. Each test starts from a fresh
 * three-page report, its own temporary folder and quiet settings, and changes only the settings it
 * is about. ExportPdf also writes back into those settings, so the final file name and page range
 * are read from there afterwards. Failures show as a false return together with a message caught
 * by a global hook. Dialogs block the call that opens them, so their answers must be queued
 * beforehand.
 */
#include "CardPages.h"
#include "Drive.h"
#include "EngineMessages.h"
#include "PdfExport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Passed to each export as the report's name; it becomes the document title when the settings give
// none.
const QString ReportName = QStringLiteral("Cartelle della Quarnel");

// The multiline option lets ^ and $ match at every line of the output, so the line "Pages:  3"
// gives "3" for the field Pages. A missing field gives an empty string. The field name goes into
// the pattern unescaped, so it must not contain regular expression characters.
QString Info(const QString& file, const QString& field)
{
    const QString out = Drive::Run(QStringLiteral("pdfinfo"), {file});
    const auto m = QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption)
                       .match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

class PdfExport : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CardPages::Build(report, 3);
        // The hook is global while the lambda holds this fixture's address. TearDown has to reset
        // it, or a later message would be written into a destroyed object.
        EngineErrorHook = [this](const QString& m) { messages << m; };
        settings.ShowDialog = false;
        settings.ShowProgress = false;
        settings.Author = QStringLiteral("Stampa Quarnel, Kestrilo");
        settings.Subject = QStringLiteral("Cartelle della quarnel");
    }
    void TearDown() override { EngineErrorHook = nullptr; }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot is
    // also counted.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    TPreparedReport report;
    TPdfExport settings;
    QStringList messages;
};

} // namespace

TEST_F(PdfExport, WritesEveryPageAsRealTextWithTheDocumentInformation)
{
    // Both ways of building the file must give the same document, each under its own name so that
    // neither overwrites the other.
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "file cache" : "in memory");
        settings.UseFileCache = cache;
        settings.FileName = Path(cache ? QStringLiteral("cached.pdf") : QStringLiteral("memory.pdf"));
        ASSERT_TRUE(ExportPdf(report, settings, ReportName, nullptr));
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Pages")), QStringLiteral("3"));
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Title")), ReportName);
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Author")), settings.Author);
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Subject")), settings.Subject);
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("PDF version")), QStringLiteral("1.4"));
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Encrypted")), QStringLiteral("no"));
        // pdfinfo adds the unit and the paper name after the size, so only the first nine
        // characters are compared. A4 is 210 x 297 mm, which is 595 x 842 points when rounded.
        EXPECT_EQ(Info(settings.FileName, QStringLiteral("Page size")).left(9), QStringLiteral("595 x 842"));
        // The dash sends the text to standard output. Text drawn as pictures or outlines would not
        // show up there.
        const QString text = Drive::Run(QStringLiteral("pdftotext"), {settings.FileName, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("cartella # 1")));
        EXPECT_TRUE(text.contains(QStringLiteral("serie # 3")));
        EXPECT_TRUE(text.contains(QStringLiteral("Tombola")));
    }
    EXPECT_TRUE(messages.isEmpty());
    // One PDF from each pass of the loop.
    EXPECT_EQ(Files().size(), 2); // no temporary files left behind
}

TEST_F(PdfExport, OwnTitleWinsAndViewerSettingsKeepTheFileReadable)
{
    settings.Title = QStringLiteral("Serata di Natale");
    settings.HideToolbar = true;
    settings.FitWindow = true;
    settings.FileName = Path(QStringLiteral("natale")); // the suffix is added
    ASSERT_TRUE(ExportPdf(report, settings, ReportName, nullptr));
    // The completed name is written back to the settings, and the checks below rely on that to
    // open the right file.
    EXPECT_EQ(settings.FileName, Path(QStringLiteral("natale.pdf")));
    EXPECT_EQ(Info(settings.FileName, QStringLiteral("Title")), settings.Title);
    EXPECT_EQ(Info(settings.FileName, QStringLiteral("Pages")), QStringLiteral("3"));
    QFile f(settings.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // These entries are looked up as raw bytes, so they must stand uncompressed in the file.
    EXPECT_TRUE(bytes.contains("/HideToolbar true"));
    EXPECT_TRUE(bytes.contains("/FitWindow true"));
}

TEST_F(PdfExport, MixedPaperSizesAndPageRanges)
{
    TPageSetup landscape;
    landscape.PaperWidth = 297;
    landscape.PaperHeight = 210;
    report.AddPage(landscape);
    report.AddText(QRectF(40, 40, 400, 30), QStringLiteral("pagina orizzontale"), {});
    // The report has three portrait pages and this landscape one as the fourth. Choosing 1 and 4
    // gives a two-page file in which page 4 has become page 2.
    settings.PageNumbers = QStringLiteral("1,4");
    settings.FileName = Path(QStringLiteral("misto.pdf"));
    ASSERT_TRUE(ExportPdf(report, settings, ReportName, nullptr));
    // Given a page range, pdfinfo prints a size line for each page. The patterns allow for
    // fractions and for 841 or 842, depending on rounding.
    const QString out = Drive::Run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QStringLiteral("2"),
                                                                settings.FileName});
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page +1 size: +595(\\.\\d+)? x 84[12]"))));
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page +2 size: +84[12](\\.\\d+)? x 595"))));
    EXPECT_EQ(Info(settings.FileName, QStringLiteral("Pages")), QStringLiteral("2"));

    // Only four pages exist, so the range runs past the end. It is not cut down to 2-4: the export
    // is refused with one message and no file.
    settings.PageNumbers = QStringLiteral("2-9");
    settings.FileName = Path(QStringLiteral("oltre.pdf"));
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFile::exists(settings.FileName));
}

TEST_F(PdfExport, ReplacesAnExistingFileOnlyAsTheSettingSays)
{
    settings.FileName = Path(QStringLiteral("vecchio.pdf"));
    {
        QFile old(settings.FileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("vecchio");
    }
    settings.OverwritePrompt = true;
    // The answer is queued before the export, which would otherwise sit in the message box's own
    // event loop.
    Drive::WhenModal<QMessageBox>({}, [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));
    // "vecchio" is seven bytes long, so this size means that the old content was left alone.
    EXPECT_EQ(QFileInfo(settings.FileName).size(), 7);

    settings.OverwritePrompt = false; // no question at all
    EXPECT_TRUE(ExportPdf(report, settings, ReportName, nullptr));
    EXPECT_EQ(Info(settings.FileName, QStringLiteral("Pages")), QStringLiteral("3"));
}

TEST_F(PdfExport, UnwritableFolderIsReportedAndLeavesNothing)
{
    // Using a plain file as a folder fails for every user, while removed write permission would
    // not stop an administrator.
    QFile blocker(Path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.FileName = Path(QStringLiteral("file/cartelle.pdf")); // a folder that is a file
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));
    // ASSERT and not EXPECT, because the next line indexes the first message. Its text depends on
    // the language in use, so both the English and the Italian beginning are accepted.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot create")) || messages[0].startsWith(QStringLiteral("Impossibile")));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("file")});
}

TEST_F(PdfExport, PasswordsAreRefusedRatherThanIgnored)
{
    settings.UserPassword = QStringLiteral("segreto");
    settings.FileName = Path(QStringLiteral("protetto.pdf"));
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFile::exists(settings.FileName));
}

TEST_F(PdfExport, DialogsChooseRangeAndFile)
{
    settings.ShowDialog = true;
    settings.ShowProgress = true;
    const QString target = Path(QStringLiteral("scelto"));
    // The two answers are nested: the handler of the options dialog queues the one for the file
    // dialog before clicking OK, since that click leads to the next dialog. The target is captured
    // by value because the handlers run later, from inside the export.
    Drive::WhenModal<QDialog>(QStringLiteral("PdfOptionsDialog"), [target](QDialog* d) {
        auto* pages = d->findChild<QLineEdit*>(QStringLiteral("edtPages"));
        QTest::keyClicks(pages, QStringLiteral("2-3"));
        Drive::WhenModal<QFileDialog>({}, [target](QFileDialog* f) {
            Drive::AcceptFileDialog(f, target);
        });
        d->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(ExportPdf(report, settings, ReportName, nullptr));
    EXPECT_EQ(settings.FileName, target + QStringLiteral(".pdf"));
    EXPECT_EQ(settings.PageNumbers, QStringLiteral("2-3"));
    EXPECT_EQ(Info(settings.FileName, QStringLiteral("Pages")), QStringLiteral("2"));
    const QString text = Drive::Run(QStringLiteral("pdftotext"), {settings.FileName, QStringLiteral("-")});
    // The line break ends the number; without it "cartella # 1" would also match "cartella # 10".
    EXPECT_FALSE(text.contains(QStringLiteral("cartella # 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("cartella # 7")));
}

TEST_F(PdfExport, CancelInEitherDialogWritesNothing)
{
    settings.ShowDialog = true;
    settings.FileName = Path(QStringLiteral("annullato.pdf"));
    Drive::WhenModal<QDialog>(QStringLiteral("PdfOptionsDialog"),
                              [](QDialog* d) { d->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click(); });
    // Cancelling is not an error: the call returns false, but no message is sent, as the last
    // check confirms for both dialogs.
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));

    // This time the options are accepted and only the file dialog is rejected, so the export stops
    // one step later and must still leave the folder empty.
    Drive::WhenModal<QDialog>(QStringLiteral("PdfOptionsDialog"), [](QDialog* d) {
        Drive::WhenModal<QFileDialog>({}, [](QFileDialog* f) { f->reject(); });
        d->accept();
    });
    EXPECT_FALSE(ExportPdf(report, settings, ReportName, nullptr));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

int main(int argc, char** argv)
{
    // The platform must be chosen before QApplication is constructed, because its constructor
    // loads the platform plugin. The application object in turn has to exist before any test opens
    // a dialog.
    Drive::UseOffscreenPlatform();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
