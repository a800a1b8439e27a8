// The report façade: loading, saving, clearing, names and the dataset registry.

#include "Exception.h"
#include "Fr3Format.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Names are plain ASCII literals, so decoding them as Latin-1 loses nothing; the folder comes from
// the QUARNEL_FIXTURES macro.
QString Fixture(const char* name)
{
    return QDir(QStringLiteral(QUARNEL_FIXTURES)).filePath(QString::fromLatin1(name));
}

// An empty document still has a script: the bare begin/end block with CRLF line ends, so comparing
// with an empty string would fail. FileName and ReportOptions.Name are not looked at here, and
// tests that care about them check them separately.
bool IsEmptyReport(const TReport& r)
{
    const auto& doc = r.Internals().Document;
    return doc.Pages().empty() && doc.Datasets().isEmpty() && doc.Variables().isEmpty()
        && doc.ScriptText() == QStringLiteral("begin\r\n\r\nend.");
}

// ASSERT_TRUE needs a void function, and on failure it returns from this helper only, so the
// calling test goes on. The QFile closes when it leaves scope, so the caller can read the bytes
// straight away.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Report, MissingFileLeavesAnEmptyReport)
{
    TReport report;
    // Fill the report first, otherwise the emptiness checked below would prove nothing about the
    // failed load.
    ASSERT_TRUE(report.LoadFromFile(Fixture("unknown-objects.fr3")));
    EXPECT_FALSE(report.Internals().Document.Pages().empty());
    report.FileName = QStringLiteral("scelto dal chiamante");

    // With false as the second argument a missing file is reported by the return value; with true,
    // further down, the same path raises EStreamError.
    EXPECT_FALSE(report.LoadFromFile(QStringLiteral("/nonexistent/modello.fr3"), false));
    EXPECT_TRUE(IsEmptyReport(report));
    EXPECT_EQ(report.FileName, QStringLiteral("scelto dal chiamante")); // the caller sets it
    // A folder does not count as a file.
    EXPECT_FALSE(report.LoadFromFile(QDir::tempPath(), false));
    EXPECT_FALSE(report.LoadFromFile(QString(), false));

    try {
        report.LoadFromFile(QStringLiteral("/nonexistent/modello.fr3"), true);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/modello.fr3")));
    }
#if QUARNEL_HAVE_SCRIPT
    // The emptied report still compiles, because its script is the bare begin/end block.
    // LinesPerRecord is declared nowhere in it, so evaluating that name has to throw.
    EXPECT_TRUE(report.PrepareScript());
    EXPECT_THROW(report.Calc(QStringLiteral("LinesPerRecord")), Exception);
#endif
}

TEST(Report, UnreadableFileRaisesAndLeavesTheReportCleared)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = dir.filePath(QStringLiteral("rotto.fr3"));
    // The markup stops inside a tag. The file can be opened but not parsed, which is why
    // ETemplateError is expected here and not the EStreamError of a missing file.
    WriteFile(bad, "<TfrxReport><TfrxReportPage Name=\"P\"");
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Fixture("bands-out-of-order.fr3")));
    try {
        report.LoadFromFile(bad);
        ADD_FAILURE() << "no error";
    } catch (const ETemplateError& e) {
        EXPECT_TRUE(e.Message().contains(bad));
    }
    // The template loaded before is gone. A failed load from a stream behaves differently and
    // keeps the old content, as the next test shows.
    EXPECT_TRUE(IsEmptyReport(report));
}

TEST(Report, StreamLoadReplacesEverythingOrNothing)
{
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Fixture("unknown-objects.fr3")));
    report.FileName = QStringLiteral("a.fr3");

    QByteArray bad = "<TfrxReport><oops";
    QBuffer badStream(&bad);
    badStream.open(QIODevice::ReadOnly);
    EXPECT_THROW(report.LoadFromStream(badStream), ETemplateError);
    EXPECT_TRUE(report.Internals().Document.FindObject(u"Future1")); // untouched

    // A good stream replaces the whole document: Future1 came from the first template and must not
    // survive beside the new content. FileName stays "a.fr3", since loading from a stream does not
    // touch it.
    QFile file(Fixture("propdata-lists.fr3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    report.LoadFromStream(file);
    EXPECT_FALSE(report.Internals().Document.FindObject(u"Future1"));
    EXPECT_EQ(report.Internals().Document.Datasets().size(), 1);
    EXPECT_EQ(report.FileName, QStringLiteral("a.fr3"));

    // From the stream's position, as the program's template streams are read.
    QByteArray withPrefix = "JUNK" + TFr3Writer::ToBytes(report.Internals().Document);
    QBuffer prefixed(&withPrefix);
    prefixed.open(QIODevice::ReadOnly);
    // "JUNK" is four bytes long, so position 4 is the first byte of the template. A loader that
    // rewound the stream would meet the junk and fail.
    prefixed.seek(4);
    TReport other;
    other.LoadFromStream(prefixed);
    EXPECT_TRUE(other.Internals().Document.Root().SameTree(report.Internals().Document.Root()));
}

TEST(Report, StreamOfAFileFindsTheParentOfAnInheritedReport)
{
    // The stream is a QFile, which carries a file name where a plain buffer has none. After the
    // load the document no longer counts as inherited, and the report is named "Figlio".
    QFile child(Fixture("inherited-child.fr3"));
    ASSERT_TRUE(child.open(QIODevice::ReadOnly));
    TReport report;
    report.LoadFromStream(child);
    EXPECT_FALSE(report.Internals().Document.IsInherited());
    EXPECT_EQ(report.ReportOptions.Name, QStringLiteral("Figlio"));
}

TEST(Report, ReportNameIsTheModelsAttribute)
{
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Fixture("inherited-base.fr3")));
    EXPECT_EQ(report.ReportOptions.Name, QStringLiteral("Base"));
    report.ReportOptions.Name = QStringLiteral("Cartelle della Quarnel");
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    report.SaveToStream(out);
    EXPECT_TRUE(out.data().contains(R"(ReportOptions.Name="Cartelle della Quarnel")"));
    // The loaded model already had the name "Base", so saving must replace that attribute; a
    // second one beside it would make the count 2.
    EXPECT_EQ(out.data().count("ReportOptions.Name="), 1);

    // It stays until a template is loaded again.
    out.seek(0);
    TReport other;
    // Loading starts at the current position, which writing had left at the end of the buffer,
    // hence the rewind.
    other.LoadFromStream(out);
    EXPECT_EQ(other.ReportOptions.Name, QStringLiteral("Cartelle della Quarnel"));
    ASSERT_TRUE(other.LoadFromFile(Fixture("bands-out-of-order.fr3")));
    // This template yields an empty name, so the earlier one must not linger after the load.
    EXPECT_EQ(other.ReportOptions.Name, QString());
    other.ReportOptions.Name = QStringLiteral("x");
    other.Clear();
    EXPECT_EQ(other.ReportOptions.Name, QString());
    EXPECT_TRUE(IsEmptyReport(other));
}

TEST(Report, SaveToFileIsAtomicAndComplete)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Fixture("unknown-objects.fr3")));
    const QString path = dir.filePath(QStringLiteral("salvato.fr3"));
    // Something must already exist at the path, so that the save has to replace it and the single
    // file counted below is the new one.
    WriteFile(path, "vecchio contenuto");
    report.SaveToFile(path);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
    TReport back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_TRUE(back.Internals().Document.Root().SameTree(report.Internals().Document.Root()));

    // The folders in between do not exist. Saving does not create them; it raises an error that
    // names the full path.
    const QString nowhere = dir.filePath(QStringLiteral("manca/sotto/salvato.fr3"));
    try {
        report.SaveToFile(nowhere);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().contains(nowhere));
    }
}

TEST(ReportDataSet, RegistersByUserNameWhileItLives)
{
    EXPECT_EQ(TReportDataSet::Find(QStringLiteral("dataset")), nullptr);
    {
        TReportDataSet a;
        a.UserName = QStringLiteral("dataset");
        TReportDataSet b;
        b.UserName = QStringLiteral("altro");
        // Lookup ignores case, so "DataSet" finds the object registered as "dataset". An empty
        // name finds nothing, even while datasets are registered.
        EXPECT_EQ(TReportDataSet::Find(QStringLiteral("DataSet")), &a);
        EXPECT_EQ(TReportDataSet::Find(QStringLiteral("altro")), &b);
        EXPECT_EQ(TReportDataSet::Find(QString()), nullptr);
    }
    // Leaving the block destroyed both objects, and that alone takes them out of the registry.
    // Otherwise Find would return a dangling pointer.
    EXPECT_EQ(TReportDataSet::Find(QStringLiteral("dataset")), nullptr);
}
