// Reading real-world template shapes, and saving without loss.

#include "Fr3Format.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The folder comes from a build macro that must be a string literal, since QStringLiteral works on
// literals alone.
QString Fixture(const char* name)
{
    return QDir(QStringLiteral(QUARNEL_FIXTURES)).filePath(QString::fromLatin1(name));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and doesn't compile in a
    // function that returns one. If the open fails, the result is an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A save and a load in memory. The default options name no folder, so a document that still refers
// to a parent report comes back unmerged.
void Reload(const TReportDocument& doc, TReportDocument& out)
{
    TFr3Reader::ReadBytes(TFr3Writer::ToBytes(doc), out, {});
}

} // namespace

// Compares two loads with each other, and the second save with the first byte for byte. The save
// isn't compared with the fixture's own bytes, which may rightly differ: an inherited report, for
// one, is saved with its parent merged in.
TEST(Fr3RoundTrip, EveryFixtureSavesAndLoadsToTheSameTree)
{
    const QStringList files = QDir(QStringLiteral(QUARNEL_FIXTURES)).entryList({QStringLiteral("*.fr3")}, QDir::Files);
    // A wrong folder would give an empty list, and the loop would then pass without reading a
    // file.
    ASSERT_GE(files.size(), 8);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        TReportDocument first;
        TFr3Reader::ReadFile(Fixture(name.toLatin1().constData()), first);
        const QByteArray saved = TFr3Writer::ToBytes(first);
        TReportDocument second;
        TFr3Reader::ReadBytes(saved, second, {});
        // SameTree describes the difference here, which makes a failure readable without dumping
        // both trees.
        QString diff;
        EXPECT_TRUE(first.Root().SameTree(second.Root(), &diff)) << diff.toStdString();
        EXPECT_EQ(TFr3Writer::ToBytes(second), saved);
    }
}

TEST(Fr3Read, TolerancesOfRealFiles)
{
    struct Case {
        const char* File;
        // Runs twice, on the document as loaded and on its saved and reloaded copy, so a check may
        // only state what a save keeps. An ASSERT inside leaves just the lambda, and the remaining
        // cases still run.
        std::function<void(const TReportDocument&)> Check;
    };
    const Case cases[] = {
        {"decimal-comma.fr3",
         [](const TReportDocument& d) {
             const auto* memo = d.FindObject(u"Memo1");
             ASSERT_TRUE(memo);
             // The number is converted when it is asked for: the stored text keeps its comma, as
             // the last check of this case shows, and Left() reads it as 26.45671.
             EXPECT_DOUBLE_EQ(memo->Left(), 26.45671);
             EXPECT_DOUBLE_EQ(memo->Width(), 29.6666666666667);
             EXPECT_DOUBLE_EQ(memo->Frame().Width, 1.5);
             EXPECT_DOUBLE_EQ(d.ReportPages().at(0)->RealProperty(u"LeftMargin"), 12.5);
             EXPECT_EQ(memo->Property(u"Left"), QStringLiteral("26,45671")); // kept as written
         }},
        {"cp1252-bytes.fr3",
         [](const TReportDocument& d) {
             ASSERT_TRUE(d.FindObject(u"Memo1"));
             // On the second run this text comes from the writer's output, so the accents, the
             // euro sign and the dash must survive the save too.
             EXPECT_EQ(d.FindObject(u"Memo1")->Text(), QString::fromUtf8("Caffè € 5 – più"));
         }},
        {"trailing-text.fr3",
         [](const TReportDocument& d) {
             EXPECT_EQ(d.ReportPages().size(), 1u);
         }},
        {"memo-text-legacy.fr3",
         [](const TReportDocument& d) {
             ASSERT_TRUE(d.FindObject(u"Memo1"));
             EXPECT_EQ(d.FindObject(u"Memo1")->Text(), QStringLiteral("Riga uno\r\nRiga due"));
             EXPECT_EQ(d.Version(), QString());
         }},
        {"propdata-lists.fr3",
         [](const TReportDocument& d) {
             // The packed property has to go once its lists are read, or a save would carry the
             // same lists in two forms.
             EXPECT_FALSE(d.Root().HasProperty(u"PropData"));
             EXPECT_EQ(d.Datasets(), (QList<TReportDatasetRef>{{QStringLiteral("frxDBDataset1"), QStringLiteral("Clienti")}}));
             const auto vars = d.Variables();
             // A category takes an entry of its own in the list, so one category and one variable
             // make two.
             ASSERT_EQ(vars.size(), 2);
             EXPECT_TRUE(vars[0].IsCategory());
             EXPECT_EQ(vars[1].Name, QStringLiteral("Titolo"));
             // The quotes are part of the value, which is kept as an expression and not as the
             // bare text.
             EXPECT_EQ(vars[1].Value, QStringLiteral("'Elenco'"));
             EXPECT_TRUE(d.Styles().empty());
         }},
        {"bands-out-of-order.fr3",
         [](const TReportDocument& d) {
             const auto& page = *d.ReportPages().at(0);
             QStringList stored, byTop;
             // Bands keeps the stored order and BandsByTop sorts by position: PageFooter1 is
             // stored first but comes last by its top.
             for (auto* b : TReportDocument::Bands(page))
                 stored << b->Name();
             for (auto* b : TReportDocument::BandsByTop(page))
                 byTop << b->Name();
             EXPECT_EQ(stored.join(u','), QStringLiteral("PageFooter1,MasterData1,ReportTitle1,PageHeader1"));
             EXPECT_EQ(byTop.join(u','), QStringLiteral("ReportTitle1,PageHeader1,MasterData1,PageFooter1"));
             EXPECT_EQ(TReportDocument::Bands(page, TBandKind::MasterData).size(), 1u);
             // Object names are found whatever their case: "pagememo" finds PageMemo.
             ASSERT_TRUE(d.FindObject(u"pagememo"));
             // This memo lies straight on the page, so its parent is the page and not a band.
             EXPECT_EQ(d.FindObject(u"PageMemo")->Parent(), &page);
             EXPECT_EQ(d.FindObject(u"Line1")->Kind(), TObjectKind::View);
         }},
        {"inherited-child.fr3",
         [](const TReportDocument& d) {
             EXPECT_EQ(d.Root().ClassName(), QStringLiteral("TfrxReport"));
             // Once merged, the report stands on its own. That is why the second run passes
             // although Reload gives the reader no folder to find a parent in.
             EXPECT_FALSE(d.Root().HasProperty(u"ParentReport"));
             EXPECT_TRUE(d.Warnings.isEmpty());
             EXPECT_EQ(d.ReportName(), QStringLiteral("Figlio"));
             EXPECT_EQ(d.Version(), QStringLiteral("6.9.3")); // from the parent
             EXPECT_EQ(d.FindObject(u"Memo1")->Text(), QStringLiteral("Figlio"));
             EXPECT_EQ(d.FindObject(u"Memo2")->Text(), QStringLiteral("Invariato"));
             ASSERT_TRUE(d.FindObject(u"Memo3"));
             EXPECT_EQ(d.FindObject(u"Memo3")->Parent()->Name(), QStringLiteral("ReportTitle1"));
             EXPECT_EQ(d.ReportPages().size(), 2u);
             EXPECT_EQ(d.Datasets().size(), 2);
             QStringList names;
             for (const auto& v : d.Variables())
                 names << v.Name;
             // The space at the start belongs to the category's name and has to survive the merge
             // and the save.
             EXPECT_EQ(names.join(u','), QStringLiteral(" Generale,Titolo,Nuova"));
         }},
        {"unknown-objects.fr3",
         [](const TReportDocument& d) {
             const auto* future = d.FindObject(u"Future1");
             ASSERT_TRUE(future);
             EXPECT_EQ(future->ClassName(), QStringLiteral("TfrxFutureView"));
             // A property of an unknown class is kept as text, comma included, since nothing tells
             // the reader that it is a number.
             EXPECT_EQ(future->Property(u"Quantum.Charm"), QStringLiteral("7,5"));
             // Children of an unknown object are kept as well, along with their properties.
             EXPECT_EQ(future->Child(0)->Property(u"Mystery"), QStringLiteral("42"));
             EXPECT_EQ(d.FindObject(u"MasterData1")->EventHandler(u"OnBeforePrint"), QStringLiteral("NoSuchProcedure"));
             EXPECT_EQ(d.FindObject(u"Query1")->Property(u"SQL.Text"), QStringLiteral("select * from t\r\nwhere a > 1"));
             EXPECT_EQ(d.FindObject(u"Radio1")->Kind(), TObjectKind::Control);
             EXPECT_EQ(d.FindObject(u"DialogPage1")->Kind(), TObjectKind::Page);
             EXPECT_EQ(d.FindObject(u"Gradient1")->Kind(), TObjectKind::View);
             EXPECT_EQ(d.Style(u"title")->Property(u"Fill.BackColor"), QStringLiteral("8421504"));
             // Pages() also counts pages such as DialogPage1, while ReportPages() gives only those
             // that print: 3 against 1 here.
             EXPECT_EQ(d.Pages().size(), 3u);
             EXPECT_EQ(d.ReportPages().size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TReportDocument doc;
        TFr3Reader::ReadFile(Fixture(c.File), doc);
        c.Check(doc);
        // The same holds after a save and a new load.
        TReportDocument again;
        Reload(doc, again);
        c.Check(again);
    }
}

TEST(Fr3Read, UnknownContentIsWrittenBackAsRead)
{
    // Looks at the saved text itself. Comparing two loaded trees would not reveal content that the
    // reader drops both times.
    TReportDocument doc;
    TFr3Reader::ReadFile(Fixture("unknown-objects.fr3"), doc);
    const QString saved = QString::fromUtf8(TFr3Writer::ToBytes(doc));
    // The pieces fix the order of attributes, the numeric form of escaped characters and the
    // two-space indent: Formats closes after 8 blanks, so it lies four levels deep. The packed
    // hexadecimal values must come back digit for digit.
    for (const char* piece : {
             R"(<TfrxFutureView Name="Future1" Left="0" Top="0" Width="50" Height="50" Quantum.Spin="Up" Quantum.Charm="7,5">)",
             R"(<TfrxFuturePart Name="Part1" Mystery="42"/>)",
             R"(PropData="05704C65667402100470546F700210")",
             R"(Picture.PropData="0954506E67496D61676589504E470D0A1A0A")",
             R"(Highlight.Condition="&#60;Line&#62; mod 2 = 0")",
             R"(SQL.Text="select * from t&#13;&#10;where a &#62; 1")",
             R"(EngineOptions.DoublePass="True" OnStartReport="frxReport1OnStartReport")",
             "<Formats>\n          <item/>\n          <item/>\n        </Formats>",
         })
        EXPECT_TRUE(saved.contains(QString::fromUtf8(piece))) << piece;
}

TEST(Fr3Read, InheritedReportWithoutItsParentStaysAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString child = dir.filePath(QStringLiteral("child.fr3"));
    // Copies the child alone. In the fixtures folder the same file finds its parent despite the
    // foreign path it names; here there is no such file beside it.
    ASSERT_TRUE(QFile::copy(Fixture("inherited-child.fr3"), child));
    TReportDocument doc;
    TFr3Reader::ReadFile(child, doc);
    EXPECT_TRUE(doc.IsInherited());
    // A missing parent gives one warning and no exception, and the child can still be used as it
    // is.
    EXPECT_EQ(doc.Warnings.size(), 1);
    // The path stays untouched, so the link to the parent isn't lost by opening and saving the
    // report where the parent is absent.
    EXPECT_EQ(doc.Root().Property(u"ParentReport"), QStringLiteral("C:\\Modelli\\inherited-base.fr3"));
    TReportDocument again;
    Reload(doc, again);
    EXPECT_TRUE(doc.Root().SameTree(again.Root()));
}

TEST(Fr3Read, StreamWithoutFolderDoesNotLookForParent)
{
    TReportDocument doc;
    // The parent does exist in the fixtures folder, but bytes read with default options don't say
    // where they came from, so the report stays inherited.
    TFr3Reader::ReadBytes(ReadAll(Fixture("inherited-child.fr3")), doc, {});
    EXPECT_TRUE(doc.IsInherited());
}

TEST(Fr3Write, TextsSurviveEscaping)
{
    TReportDocument doc;
    auto* page = doc.Root().CreateChild(QStringLiteral("TfrxReportPage"), QStringLiteral("Page1"));
    auto* memo = page->CreateChild(QStringLiteral("TfrxMemoView"), QStringLiteral("Memo1"));
    // Mixes what an attribute can lose: a line break, quotes, angle brackets, an ampersand and a
    // tab. The last character lies outside the 16-bit range and takes two QChars.
    const QString text = QString::fromUtf8("a\r\nb \"c\" <d> & 'e'\tf € 𝄞");
    memo->SetText(text);
    // XML 1.0 has no way to write character 1, not even as a reference, so the writer has to leave
    // it out to keep the output readable.
    memo->SetProperty(QStringLiteral("Hint"), QStringLiteral("ctl") + QChar(1) + QStringLiteral("x"));
    const QByteArray bytes = TFr3Writer::ToBytes(doc);
    // Breaks and tabs must be written as references, because a parser turns raw ones in an
    // attribute into spaces. The apostrophe can stay, as the values stand in double quotes.
    EXPECT_TRUE(bytes.contains("a&#13;&#10;b &#34;c&#34; &#60;d&#62; &#38; 'e'&#9;f"));
    TReportDocument back;
    TFr3Reader::ReadBytes(bytes, back, {});
    EXPECT_EQ(back.FindObject(u"Memo1")->Text(), text);
    EXPECT_EQ(back.FindObject(u"Memo1")->Property(u"Hint"), QStringLiteral("ctlx")); // not representable: dropped

    TReportObject bad(QStringLiteral("not a name"));
    // The class name becomes the element's name, and one with blanks would give XML that can't be
    // read back; the writer throws instead. A clone is added because bad is a local object.
    doc.Root().AddChild(bad.Clone());
    EXPECT_THROW(TFr3Writer::ToBytes(doc), EStreamError);
}

TEST(Fr3Write, WithoutChildrenOnlyTheReportSettings)
{
    TReportDocument doc;
    TFr3Reader::ReadFile(Fixture("bands-out-of-order.fr3"), doc);
    TReportDocument back;
    // The false leaves out the children, so pages and lists are absent and only the root's own
    // properties come back.
    TFr3Reader::ReadBytes(TFr3Writer::ToBytes(doc, false), back, {});
    EXPECT_EQ(back.Root().ChildCount(), 0);
    EXPECT_EQ(back.Root().Properties(), doc.Root().Properties());
}

TEST(ReportDocument, EmptyReportAndLists)
{
    TReportDocument doc;
    EXPECT_TRUE(doc.Pages().empty());
    EXPECT_TRUE(doc.Datasets().isEmpty());
    // A report without a script answers with an empty program, not with an empty string.
    EXPECT_EQ(doc.ScriptText(), QStringLiteral("begin\r\n\r\nend."));
    doc.SetDatasets({{QStringLiteral("dataset"), QStringLiteral("dataset")}});
    doc.SetVariables({{QStringLiteral(" Cat"), QString()}, {QStringLiteral("V"), QStringLiteral("'x'")}});
    doc.Root().CreateChild(QStringLiteral("TfrxReportPage"), QStringLiteral("Page1"));
    const QString xml = QString::fromUtf8(TFr3Writer::ToBytes(doc));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Datasets>\n    <item DataSet=\"dataset\" DataSetName=\"dataset\"/>\n  </Datasets>")));
    // The lists must stand ahead of the pages in the saved text.
    EXPECT_LT(xml.indexOf(QStringLiteral("<Variables>")), xml.indexOf(QStringLiteral("<TfrxReportPage")));
    doc.SetDatasets({});
    // Setting an empty list removes its element altogether; no empty Datasets is left behind in
    // the tree or in a save.
    EXPECT_EQ(doc.Root().FindChildByClass(u"Datasets"), nullptr);
    doc.Clear();
    EXPECT_EQ(doc.Root().ChildCount(), 0);
}
