// The two built-in page templates: every object and value of the layouts.

#include "BuiltInTemplates.h"
#include "Exception.h"
#include "Fr3Format.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// About 0.038 report units, which leaves room for rounding in the stored numbers but not for a
// visible shift.
constexpr double kTol = 0.001; // cm

void Load(TReport& report, const char* layout)
{
    // Kept in a variable because QBuffer works on this very array and does not copy it. It has to
    // outlive the stream.
    QByteArray bytes = BuiltInTemplate(QString::fromLatin1(layout));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    report.LoadFromStream(stream);
}

// Turns report units into centimetres, so the expected values can be round numbers: 718.1107 units
// are 19 cm.
double Cm(double units)
{
    return units / 37.7953;
}

// The expected values of one memo. The rows are filled by position in braces, so a field added or
// moved here means changing every row below.
struct TMemoRow {
    QString Name;
    QString Band;
    // In centimetres, measured from the memo's band and not from the page.
    double Left, Top, Width, Height;
    // Given as a positive number. The font keeps it as a negative height, so 13 here is compared
    // as -13.
    int FontPx;
    int FontStyle;
    TReportColor FontColor;
    int Charset;
    int FrameTyp;
    THAlign H;
    TVAlign V;
    int Rotation;
    QString Text;
    QString DataField; // empty: not bound
};

const QString kHeader = QStringLiteral("Stampa Quarnel - cartelle per il gioco dei 90 numeri");

// The 27 number cells, three rows of nine at a pitch of 1.4 cm with no gap. With the origin (3.7,
// 0.1), R2C3 lies at 3.7 + 2 x 1.4 = 6.5 and 0.1 + 1.4 = 1.5.
std::vector<TMemoRow> Cells(double left0, double top0)
{
    std::vector<TMemoRow> rows;
    // Row by row, R1C1 to R1C9 and then R2C1. This is also the stored order, which the test
    // compares.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 9; ++c) {
            const QString f = QStringLiteral("R%1C%2").arg(r).arg(c);
            rows.push_back({QStringLiteral("dataset") + f, QStringLiteral("MasterData1"), left0 + 1.4 * (c - 1),
                            top0 + 1.4 * (r - 1), 1.4, 1.4, 37, fsBold, clBlack, 1, ftAll, THAlign::Center,
                            TVAlign::Center, 0, QStringLiteral("[dataset.\"%1\"]").arg(f), f});
        }
    return rows;
}

// The cells come first, as they do in the template. The rest of the band's memos must follow in
// stored order.
std::vector<TMemoRow> Memos1x6()
{
    auto rows = Cells(3.7, 0.1);
    const auto md = QStringLiteral("MasterData1");
    // The rotated strip is 4.2 high, as high as three cells, and ends at 3.2 + 0.5 = 3.7, where
    // the cells begin.
    rows.push_back({QStringLiteral("datasetNum"), md, 3.2, 0.1, 0.5, 4.2, 13, 0, clWindowText, 1, ftAll, THAlign::Left,
                    TVAlign::Top, 90, QStringLiteral("cartella # [dataset.\"Num\"]"), {}});
    // Starts at 3.7 + 9 x 1.4 = 16.3, right at the end of the last cell, so the cells stand
    // between the two strips.
    rows.push_back({QStringLiteral("datasetSeries"), md, 16.3, 0.1, 0.5, 4.2, 13, 0, clWindowText, 1, ftAll,
                    THAlign::Left, TVAlign::Top, 90, QStringLiteral("serie # [dataset.\"Series\"]"), {}});
    // Bound to a field and also showing it as an expression. Its height of 10.0 equals that of the
    // overlay; the script sets both to another value.
    rows.push_back({QStringLiteral("datasetTitle"), QStringLiteral("Overlay1"), 0.8, 0, 1.3, 10.0, 35, fsBold | fsItalic,
                    clWindowText, 1, 0, THAlign::Center, TVAlign::Top, 90, QStringLiteral("[dataset.\"Title\"]"),
                    QStringLiteral("Title")});
    rows.push_back({QStringLiteral("Memo1"), QStringLiteral("PageHeader1"), 0, 0, 19.0, 0.5, 13, 0, clWindowText, 1, 0,
                    THAlign::Center, TVAlign::Top, 0, kHeader, {}});
    rows.push_back({QStringLiteral("Memo2"), QStringLiteral("PageFooter1"), 0, 0.1, 19.0, 0.5, 13, 0, clWindowText, 1, 0,
                    THAlign::Center, TVAlign::Top, 0, kHeader, {}});
    return rows;
}

// The same cells with another origin, and the card and series numbers joined in one line above
// them instead of two strips.
std::vector<TMemoRow> Memos2x3()
{
    auto rows = Cells(0.7, 0.7);
    const auto md = QStringLiteral("MasterData1");
    // Ends at 7.7 + 5.6 = 13.3, flush with the last cell at 0.7 + 9 x 1.4. Its bottom is at 0.2 +
    // 0.5 = 0.7, where the cells start.
    rows.push_back({QStringLiteral("datasetNum"), md, 7.7, 0.2, 5.6, 0.5, 13, 0, clWindowText, 1, ftAll,
                    THAlign::Center, TVAlign::Top, 0,
                    QStringLiteral("cartella # [dataset.\"Num\"] serie # [dataset.\"Series\"]"), {}});
    rows.push_back({QStringLiteral("datasetSubtitle"), md, 0.7, 0.2, 7.0, 0.5, 13, fsItalic, clWindowText, 1, 0,
                    THAlign::Left, TVAlign::Top, 0, QStringLiteral("[dataset.\"Subtitle\"]"), {}});
    // Charset 0 and plain black set this memo apart from the other text memos. It shows the title
    // through its text alone and is not bound to the field. It is stored before Memo2 although it
    // lies below it.
    rows.push_back({QStringLiteral("Memo1"), QStringLiteral("PageHeader1"), 0.1, 0.7, 27.5, 1.1, 35, fsBold | fsItalic,
                    clBlack, 0, 0, THAlign::Center, TVAlign::Top, 0, QStringLiteral("[dataset.\"Title\"]"), {}});
    rows.push_back({QStringLiteral("Memo2"), QStringLiteral("PageHeader1"), 0.1, 0, 27.5, 0.5, 13, 0, clWindowText, 1, 0,
                    THAlign::Center, TVAlign::Top, 0, kHeader, {}});
    rows.push_back({QStringLiteral("Memo3"), QStringLiteral("PageFooter1"), 0.1, 0, 27.5, 0.5, 13, 0, clWindowText, 1, 0,
                    THAlign::Center, TVAlign::Top, 0, kHeader, {}});
    return rows;
}

// One expected band, with its position and size in centimetres.
struct TBandRow {
    QString Name;
    QString ClassName;
    double Top, Width, Height;
};

// Everything expected of one template. Paper sizes are in millimetres, while bands and memos are
// in centimetres.
struct TLayout {
    const char* Name;
    bool Landscape;
    double PaperWidth, PaperHeight; // mm
    std::vector<TBandRow> Bands;    // stored order
    std::vector<TMemoRow> Memos;
};

// Band widths follow from the paper less two margins of 10 mm: 210 - 20 gives 19.0 cm, and 297 -
// 20 gives 27.7 cm.
std::vector<TLayout> Layouts()
{
    return {
        {"1x6", false, 210, 297,
         {{QStringLiteral("MasterData1"), QStringLiteral("TfrxMasterData"), 2.6, 19.0, 4.4},
          {QStringLiteral("Overlay1"), QStringLiteral("TfrxOverlay"), 7.6, 19.0, 10.0},
          {QStringLiteral("PageHeader1"), QStringLiteral("TfrxPageHeader"), 0.5, 19.0, 0.5},
          {QStringLiteral("PageFooter1"), QStringLiteral("TfrxPageFooter"), 19.2, 19.0, 0.6}},
         Memos1x6()},
        {"2x3", true, 297, 210,
         {{QStringLiteral("MasterData1"), QStringLiteral("TfrxMasterData"), 4.0, 27.7, 5.4},
          {QStringLiteral("PageHeader1"), QStringLiteral("TfrxPageHeader"), 0.5, 27.7, 1.9},
          {QStringLiteral("PageFooter1"), QStringLiteral("TfrxPageFooter"), 11.0, 27.7, 0.5}},
         Memos2x3()},
    };
}

} // namespace

// Loads each template into a report of its own and compares it from the root down: report, pages,
// bands, then memos. The traces add layout, band and memo to a failure message, as the same checks
// run many times.
TEST(BuiltInTemplates, ObjectsAndValuesOfBothLayouts)
{
    for (const auto& layout : Layouts()) {
        SCOPED_TRACE(layout.Name);
        TReport report;
        Load(report, layout.Name);
        const TReportDocument& doc = report.Internals().Document;
        const TReportObject& root = doc.Root();

        EXPECT_EQ(root.ClassName(), QStringLiteral("TfrxReport"));
        EXPECT_EQ(doc.Version(), QStringLiteral("5.6.8"));
        EXPECT_EQ(doc.ScriptLanguage(), QStringLiteral("PascalScript"));
        // The default passed is the opposite of what is expected, so a missing property fails as
        // well. RowCount, PrintOnTop and ParentFont are checked the same way.
        EXPECT_EQ(root.BoolProperty(u"DotMatrixReport", true), false);
        EXPECT_EQ(root.Property(u"IniFile"), QStringLiteral("\\Software\\Fast Reports"));
        EXPECT_EQ(root.IntProperty(u"PreviewOptions.Buttons"), 0x10 | 0x20); // zoom and find buttons only
        EXPECT_DOUBLE_EQ(root.RealProperty(u"PreviewOptions.Zoom"), 1.0);
        EXPECT_EQ(root.Property(u"PrintOptions.Printer"), QStringLiteral("Default"));
        EXPECT_EQ(doc.Datasets(), (QList<TReportDatasetRef>{{QStringLiteral("dataset"), QStringLiteral("dataset")}}));
        EXPECT_TRUE(doc.Variables().isEmpty());
        EXPECT_TRUE(doc.Styles().empty());
        EXPECT_EQ(report.ReportOptions.Name, QString());

        // Stored order: the data page, then the report page.
        ASSERT_EQ(doc.Pages().size(), 2u);
        const TReportObject& data = *doc.Pages()[0];
        EXPECT_EQ(data.ClassName(), QStringLiteral("TfrxDataPage"));
        EXPECT_EQ(data.Name(), QStringLiteral("frxDataPage1"));
        EXPECT_EQ(data.Width(), 1000.0);
        EXPECT_EQ(data.Height(), 1000.0);
        EXPECT_EQ(data.ChildCount(), 0);

        const TReportObject& page = *doc.Pages()[1];
        EXPECT_EQ(page.ClassName(), QStringLiteral("TfrxReportPage"));
        EXPECT_EQ(page.Name(), QStringLiteral("Page1"));
        EXPECT_EQ(page.IntProperty(u"PaperSize"), 9);
        // Portrait is the default here, so the property may be missing from an upright page, but a
        // landscape page has to state it.
        EXPECT_EQ(page.Property(u"Orientation", QStringLiteral("poPortrait")),
                  layout.Landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
        EXPECT_DOUBLE_EQ(page.RealProperty(u"PaperWidth"), layout.PaperWidth);
        EXPECT_DOUBLE_EQ(page.RealProperty(u"PaperHeight"), layout.PaperHeight);
        for (const auto* m : {u"LeftMargin", u"RightMargin", u"TopMargin", u"BottomMargin"})
            EXPECT_DOUBLE_EQ(page.RealProperty(m), 10.0);

        const auto bands = TReportDocument::Bands(page);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(bands.size(), layout.Bands.size());
        // The page holds bands and nothing else: no view lies directly on it.
        EXPECT_EQ(static_cast<size_t>(page.ChildCount()), bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            SCOPED_TRACE(layout.Bands[i].Name.toStdString());
            EXPECT_EQ(bands[i]->Name(), layout.Bands[i].Name);
            EXPECT_EQ(bands[i]->ClassName(), layout.Bands[i].ClassName);
            EXPECT_NEAR(Cm(bands[i]->Top()), layout.Bands[i].Top, kTol);
            EXPECT_NEAR(Cm(bands[i]->Width()), layout.Bands[i].Width, kTol);
            EXPECT_NEAR(Cm(bands[i]->Height()), layout.Bands[i].Height, kTol);
            EXPECT_NEAR(bands[i]->Left(), 0.0, 1e-9);
        }

        // Only the list of pointers is temporary. The band belongs to the document, so the
        // reference stays good after this line.
        const TReportObject& master = *TReportDocument::Bands(page, TBandKind::MasterData).at(0);
        EXPECT_EQ(master.DataSet(), QStringLiteral("dataset"));
        EXPECT_EQ(master.DataSetName(), QStringLiteral("dataset"));
        EXPECT_EQ(master.IntProperty(u"RowCount", -1), 0);
        if (layout.Landscape) {
            EXPECT_EQ(master.IntProperty(u"Columns"), 2);
            // Two columns and one gap fill the band exactly: 2 x 13.8 + 0.1 = 27.7 cm.
            EXPECT_NEAR(Cm(master.RealProperty(u"ColumnWidth")), 13.8, kTol);
            EXPECT_NEAR(Cm(master.RealProperty(u"ColumnGap")), 0.1, kTol);
            EXPECT_TRUE(TReportDocument::Bands(page, TBandKind::Overlay).empty());
        } else {
            // Unlike the checks above, the default equals the expected value: a missing Columns
            // counts as one column.
            EXPECT_EQ(master.IntProperty(u"Columns", 1), 1);
            const TReportObject& overlay = *TReportDocument::Bands(page, TBandKind::Overlay).at(0);
            EXPECT_EQ(overlay.EventHandler(u"OnBeforePrint"), QStringLiteral("Overlay1OnBeforePrint"));
            EXPECT_FALSE(overlay.BoolProperty(u"PrintOnTop", true));
        }

        // Every memo, and the memos of each band in stored order.
        std::map<QString, QStringList> expectedOrder;
        // Groups the names by band and keeps their order. For 1x6, MasterData1 gets 27 cells and
        // two strips, 29 names.
        for (const auto& m : layout.Memos)
            expectedOrder[m.Band] << m.Name;
        for (const auto* band : bands) {
            QStringList names;
            for (const auto* v : band->Children())
                names << v->Name();
            // Catches a missing view, an extra one and a changed order. A band without expected
            // memos yields an empty list here, so a stray view in it fails too.
            EXPECT_EQ(names, expectedOrder[band->Name()]) << band->Name().toStdString();
        }
        for (const auto& m : layout.Memos) {
            SCOPED_TRACE(m.Name.toStdString());
            const TReportObject* memo = doc.FindObject(m.Name);
            // Ends the test when the memo is missing, since all the checks after it use the
            // pointer.
            ASSERT_TRUE(memo);
            EXPECT_EQ(memo->ClassName(), QStringLiteral("TfrxMemoView"));
            EXPECT_EQ(memo->Parent()->Name(), m.Band);
            EXPECT_NEAR(Cm(memo->Left()), m.Left, kTol);
            EXPECT_NEAR(Cm(memo->Top()), m.Top, kTol);
            EXPECT_NEAR(Cm(memo->Width()), m.Width, kTol);
            EXPECT_NEAR(Cm(memo->Height()), m.Height, kTol);
            const TReportFont f = memo->Font();
            EXPECT_EQ(f.Name, QStringLiteral("Arial"));
            EXPECT_EQ(f.Height, -m.FontPx);
            EXPECT_EQ(f.Style, m.FontStyle);
            EXPECT_EQ(f.Color, m.FontColor);
            EXPECT_EQ(f.Charset, m.Charset);
            EXPECT_FALSE(memo->BoolProperty(u"ParentFont", true));
            const TReportFrame fr = memo->Frame();
            EXPECT_EQ(fr.Typ, m.FrameTyp);
            EXPECT_EQ(fr.Width, 1.0);
            EXPECT_EQ(fr.Color, clBlack);
            EXPECT_EQ(fr.Style, QStringLiteral("fsSolid"));
            EXPECT_EQ(memo->HAlign(), m.H);
            EXPECT_EQ(memo->VAlign(), m.V);
            EXPECT_EQ(memo->Rotation(), m.Rotation);
            EXPECT_EQ(memo->Text(), m.Text);
            EXPECT_EQ(memo->DataField(), m.DataField);
            if (!m.DataField.isEmpty()) {
                EXPECT_EQ(memo->DataSet(), QStringLiteral("dataset"));
                EXPECT_EQ(memo->DataSetName(), QStringLiteral("dataset"));
            } else {
                // An unbound memo must not have the property at all; an empty value would not do.
                EXPECT_FALSE(memo->HasProperty(u"DataSet"));
            }
        }
    }
}

// Looks for whole pieces of the script, line breaks included, so a change of CR LF or of
// indentation fails as well.
TEST(BuiltInTemplates, ScriptsAsWritten)
{
    TReport r1;
    Load(r1, "1x6");
    const QString s1 = r1.Internals().Document.ScriptText();
    EXPECT_TRUE(s1.contains(QStringLiteral("function LinesPerRecord: Integer;\r\nbegin\r\n  Result := 3;\r\nend;")));
    EXPECT_TRUE(s1.contains(QStringLiteral("procedure Overlay1OnBeforePrint(Sender: TfrxComponent);")));
    // 29.7 cm is the full height of the upright paper, 297 mm, while the stored height of the
    // overlay is only 10.0 cm.
    EXPECT_TRUE(s1.contains(QStringLiteral("Overlay1.Height := 29.7 * fr1cm;")));
    EXPECT_TRUE(s1.contains(QStringLiteral("datasetTitle.Height := 29.7 * fr1cm;")));
    EXPECT_TRUE(s1.endsWith(QStringLiteral("begin\r\n\r\nend.")));
    EXPECT_FALSE(s1.contains(QStringLiteral("LastPrintedCardNo")));
    TReport r2;
    Load(r2, "2x3");
    const QString s2 = r2.Internals().Document.ScriptText();
    EXPECT_TRUE(s2.contains(QStringLiteral("function LinesPerRecord: Integer;")));
    // This layout has no overlay band, so its script must not mention one.
    EXPECT_FALSE(s2.contains(QStringLiteral("Overlay1")));
}

// Saves a loaded template and checks the result twice: as an object tree after loading it again,
// and byte by byte against the built-in file. The second also catches changes in formatting or
// order that load the same.
TEST(BuiltInTemplates, RoundTripIsExact)
{
    for (const char* layout : {"1x6", "2x3"}) {
        SCOPED_TRACE(layout);
        TReport report;
        Load(report, layout);
        QBuffer saved;
        // Open for both directions, since the same buffer is written by the save and read by the
        // load.
        saved.open(QIODevice::ReadWrite);
        report.SaveToStream(saved, true, false, false);
        // Saving leaves the position at the end. Without going back to the start, the load would
        // find nothing to read.
        saved.seek(0);
        TReport again;
        again.LoadFromStream(saved);
        QString diff;
        EXPECT_TRUE(report.Internals().Document.Root().SameTree(again.Internals().Document.Root(), &diff))
            << diff.toStdString();
        EXPECT_EQ(saved.data(), BuiltInTemplate(QString::fromLatin1(layout))) << "the files are written as the engine writes";
    }
}

TEST(BuiltInTemplates, ScriptAnswersLinesPerRecordOnly)
{
#if QUARNEL_HAVE_SCRIPT
    for (const char* layout : {"1x6", "2x3"}) {
        SCOPED_TRACE(layout);
        TReport report;
        Load(report, layout);
        // Compiles the script first; the script's errors are added to the message if that fails.
        EXPECT_TRUE(report.PrepareScript()) << report.Errors().join(u'\n').toStdString();
        EXPECT_EQ(VarToInt32(report.Calc(QStringLiteral("LinesPerRecord"))), 3);
        // The scripts do not define this name, so asking for it must throw and not return an empty
        // value.
        EXPECT_THROW(report.Calc(QStringLiteral("LastPrintedCardNo")), Exception);
        // A second report on which PrepareScript is not called, to show that Calc works without
        // it.
        TReport fresh;
        Load(fresh, layout);
        EXPECT_EQ(VarToInt32(fresh.Calc(QStringLiteral("LinesPerRecord"))), 3); // compiles when needed
    }
#else
    // Reports the test as skipped and not as passed, so a build without the interpreter does not
    // look as if it had been checked.
    GTEST_SKIP() << "script interpreter not built yet";
#endif
}

TEST(BuiltInTemplates, UnknownLayoutIsNotFound)
{
    // An unknown name has to throw, so the caller never gets empty bytes to load as a template.
    EXPECT_THROW(BuiltInTemplate(QStringLiteral("3x2")), EResNotFound);
    // The leading colon marks a Qt resource path: the templates are compiled into the program and
    // need no files beside it.
    EXPECT_EQ(BuiltInTemplatePath(QStringLiteral("1x6")), QStringLiteral(":/templates/1x6.fr3"));
}
