// Page building checked on the prepared pages, in report units.

#include "CardTable.h"
#include "Exception.h"
#include "PreparedReport.h"
#include "Report.h"
#include "ReportOutput.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Report units in a centimetre. Item positions are in these units, while the expected values below
// are in centimetres measured from the sheet's edge, the 1 cm margin included.
constexpr double cm = 37.7953;

std::unique_ptr<TReport> LoadTemplate(const char* name) {
    auto report = std::make_unique<TReport>();
    QFile file(QStringLiteral(TEMPLATES_DIR "/") + QLatin1String(name));
    // Not fatal, since ASSERT can't be used in a function that returns a value; the name in the
    // message tells which template is missing.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    report->LoadFromStream(file);
    return report;
}

std::unique_ptr<TReport> LoadText(const QString& xml) {
    auto report = std::make_unique<TReport>();
    QByteArray bytes = xml.toUtf8();
    // The buffer reads straight from bytes, so the array must live until LoadFromStream is done;
    // both end with this function.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    report->LoadFromStream(buffer);
    return report;
}

// The text items of a page whose text starts with `prefix`, in page order.
std::vector<TPreparedItem> TextItems(const TPreparedReport& pages, int page, const QString& prefix) {
    // Holds copies of the items. Text and style aren't in an item itself but are looked up through
    // pages, so the prepared report must still exist when the result is used.
    std::vector<TPreparedItem> found;
    for (const auto& item : pages.Items(page))
        if (item.Kind == TItemKind::Text && pages.Text(item).startsWith(prefix))
            found.push_back(item);
    return found;
}

// Takes the actual value in report units and the expected one in centimetres; mixing them up is
// off by a factor of almost 38. The tolerance is a tenth of a millimetre.
void ExpectNear(double actual, double expectedCm, const char* what) {
    EXPECT_NEAR(actual / cm, expectedCm, 0.01) << what;
}

// Gives each test a card table and catches the error lists that a run would show. The tests never
// hand the table to the report: the templates in this code name it "dataset", and Fill(n) supplies
// n series of six cards.
class PageBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook holds a pointer to this fixture and outlasts the test, so TearDown has to
        // replace it before the fixture is destroyed.
        SetErrorListHook([this](const QString&, const QStringList& e) { shownErrors = e; });
    }
    void TearDown() override { SetErrorListHook([](const QString&, const QStringList&) {}); }
    TCardTable cards;
    QStringList shownErrors;
};

TEST_F(PageBuilder, OneBySixPutsOneSeriesOnEveryPortraitPage) {
    auto report = LoadTemplate("1x6.fr3");
    // 3 series make 18 cards, and six to a page fill three pages.
    cards.Fill(3);
    ASSERT_TRUE(report->PrepareReport(true)) << report->Errors().join('\n').toStdString();
    const TPreparedReport& pages = *PreparedPages(*report);
    ASSERT_EQ(pages.PageCount(), 3);
    EXPECT_FLOAT_EQ(pages.Page(0).Setup.PaperWidth, 210);
    EXPECT_FLOAT_EQ(pages.Page(0).Setup.PaperHeight, 297);

    // Card k's band starts at 0.5 + 4.4 k below the printable top (1 cm on the sheet).
    const auto numbers = TextItems(pages, 0, QStringLiteral("cartella # "));
    // Fatal, because the loop indexes six items.
    ASSERT_EQ(numbers.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pages.Text(numbers[k]), QStringLiteral("cartella # %1").arg(k + 1));
        ExpectNear(numbers[k].X, 1.0 + 3.2, "number strip left");
        // For the third card, k = 2, this gives 1.0 + 0.5 + 8.8 + 0.1 = 10.4 cm.
        ExpectNear(numbers[k].Y, 1.0 + 0.5 + 4.4 * k + 0.1, "card top");
        ExpectNear(numbers[k].H, 4.2, "number strip height");
        EXPECT_EQ(pages.Style(numbers[k]).Rotation, 90);
    }
    // The last strip starts at 23.6 cm and is 4.2 high; with 0.1 more for the card's edge it ends
    // at 27.9, which is 1.0 + 26.9. The 0.1 is multiplied by cm because the first argument is in
    // report units.
    ExpectNear(numbers[5].Y + numbers[5].H + 0.1 * cm, 1.0 + 26.9, "last card end");
    // Page numbers count from 0, so page 1 begins with card 7.
    EXPECT_EQ(TextItems(pages, 1, QStringLiteral("cartella # 7")).size(), 1u);

    const auto series = TextItems(pages, 0, QStringLiteral("serie # "));
    ASSERT_EQ(series.size(), 6u);
    ExpectNear(series[0].X, 1.0 + 16.3, "series strip left");

    // The title strip runs down the whole sheet height from the printable top.
    const auto title = TextItems(pages, 2, QStringLiteral("Tombola"));
    ASSERT_EQ(title.size(), 1u);
    ExpectNear(title[0].X, 1.0 + 0.8, "title left");
    ExpectNear(title[0].Y, 1.0, "title top");
    // Starting 1 cm down, a strip 29.7 high ends at 30.7, beyond the sheet's lower edge. Its
    // height is that of the paper, not that of the printable area.
    ExpectNear(title[0].H, 29.7, "title height at print time");
}

TEST_F(PageBuilder, OneBySixCellsAreFramedSquaresOnTheGrid) {
    auto report = LoadTemplate("1x6.fr3");
    cards.Fill(1);
    ASSERT_TRUE(report->PrepareReport(true));
    const TPreparedReport& pages = *PreparedPages(*report);
    int cells = 0, blanks = 0;
    for (const auto& item : pages.Items(0)) {
        const auto& s = pages.Style(item);
        // Cells are told apart by their size alone, text items 1.4 cm square. Rotated strips and
        // titles have other measures and are passed over.
        if (item.Kind != TItemKind::Text || std::abs(item.W / cm - 1.4) > 0.01 || std::abs(item.H / cm - 1.4) > 0.01)
            continue;
        ++cells;
        // Adds 1 for an empty cell and 0 otherwise.
        blanks += pages.Text(item).isEmpty();
        EXPECT_EQ(s.FrameSides, FrameAll);
        EXPECT_TRUE(s.Font.Style & FontBold);
        EXPECT_FLOAT_EQ(s.Font.Size, 37);
        // column and row on the 1.4 cm pitch inside the card band
        const double col = (item.X / cm - 1.0 - 3.7) / 1.4;
        // A cell at 4.7 cm gives column 0 and one at 6.1 gives column 1; a value away from a whole
        // number means that the cell is off the grid.
        EXPECT_NEAR(col, std::round(col), 0.01);
    }
    // A card has 27 cells, 12 of them blank, which leaves 15 numbers. Six cards give 162 cells and
    // 72 blanks.
    EXPECT_EQ(cells, 6 * 27);
    EXPECT_EQ(blanks, 6 * 12);
}

TEST_F(PageBuilder, TwoByThreeFillsThreeRowsOfTwoAcrossThenDown) {
    auto report = LoadTemplate("2x3.fr3");
    cards.Fill(2);
    ASSERT_TRUE(report->PrepareReport(true)) << report->Errors().join('\n').toStdString();
    const TPreparedReport& pages = *PreparedPages(*report);
    ASSERT_EQ(pages.PageCount(), 2);
    // Landscape swaps the paper's measures, so the width is now the long side.
    EXPECT_EQ(pages.Page(0).Setup.Orientation, TOrientation::Landscape);
    EXPECT_FLOAT_EQ(pages.Page(0).Setup.PaperWidth, 297);
    const auto numbers = TextItems(pages, 0, QStringLiteral("cartella # "));
    ASSERT_EQ(numbers.size(), 6u);
    const double rowTops[] = {1.9, 7.3, 12.7};
    for (int k = 0; k < 6; ++k) {
        // The series number isn't tested, since the prefix stops just before it.
        EXPECT_TRUE(pages.Text(numbers[k]).startsWith(QStringLiteral("cartella # %1 serie # ").arg(k + 1)));
        // The remainder gives the column and the quotient the row, so cards run across before they
        // go down. Card 4, k = 3, is in the second column and second row: X = 1.0 + 13.9 + 7.7 =
        // 22.6 and Y = 1.0 + 7.3 + 0.2 = 8.5.
        ExpectNear(numbers[k].X, 1.0 + (k % 2) * 13.9 + 7.7, "number box left");
        ExpectNear(numbers[k].Y, 1.0 + rowTops[k / 2] + 0.2, "number box top");
    }
    const auto title = TextItems(pages, 1, QStringLiteral("Tombola"));
    ASSERT_EQ(title.size(), 1u);
    ExpectNear(title[0].Y, 1.0 + 0.7, "title top");
    EXPECT_EQ(TextItems(pages, 0, QStringLiteral("Natale")).size(), 6u);
}

TEST_F(PageBuilder, HeaderAndFooterLinesStandOnEveryPage) {
    for (const char* name : {"1x6.fr3", "2x3.fr3"}) {
        auto report = LoadTemplate(name);
        cards.Fill(2);
        ASSERT_TRUE(report->PrepareReport(true));
        const TPreparedReport& pages = *PreparedPages(*report);
        for (int p = 0; p < pages.PageCount(); ++p) {
            int decorations = 0;
            double lowest = 0;
            for (const auto& item : pages.Items(p))
                if (item.Flags & ifDecoration) {
                    ++decorations;
                    // Keeps the bottom edge of the lowest decoration on the page. The cast is
                    // needed because std::max wants both arguments of one type.
                    lowest = std::max(lowest, double(item.Y + item.H));
                }
            EXPECT_GE(decorations, 2) << name;
            // Millimetres to centimetres, less the bottom margin: 297 gives 28.7. The template's
            // name is compared as a QByteArray below, since == on two char pointers would compare
            // addresses.
            const double printableBottom = pages.Page(p).Setup.PaperHeight / 10.0 - 1.0;
            if (QByteArray(name) == "2x3.fr3")
                ExpectNear(lowest, printableBottom, "footer line ends at the printable bottom");
        }
    }
}

TEST_F(PageBuilder, EventsChangeObjectsOnlyForTheRun) {
    auto report = LoadTemplate("1x6.fr3");
    cards.Fill(1);
    ASSERT_TRUE(report->PrepareReport(true));
    // The saved template still has the design height of the overlay.
    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    // Saved after the run and compared with a fresh load saved the same way. Both pass through one
    // writer, so a difference can only come from what the run left behind in the objects.
    report->SaveToStream(out);
    auto again = LoadTemplate("1x6.fr3");
    QByteArray original;
    QBuffer out2(&original);
    out2.open(QIODevice::WriteOnly);
    again->SaveToStream(out2);
    EXPECT_EQ(saved, original);
}

TEST_F(PageBuilder, ScriptStateSurvivesForALaterCalc) {
    // The script sits in an attribute, so its line breaks, quotes and angle brackets are written
    // as references. The band's event stores the current number in Last, and the function returns
    // ten times that.
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="var Last: Integer;&#13;&#10;procedure MasterData1OnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin Last := &#60;dataset.&#34;Num&#34;&#62;; end;&#13;&#10;function LastPrintedCardNo: Integer; begin Result := Last * 10; end;&#13;&#10;begin Last := 0; end.">
  <Datasets><item DataSet="dataset" DataSetName="dataset"/></Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxMasterData Name="MasterData1" Height="100" Top="20" Width="718" DataSet="dataset" DataSetName="dataset" RowCount="0" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="200" Height="20" Text="[dataset.&#34;Num&#34;] di [TotalPages#] pag. [Page#]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)");
    auto report = LoadText(xml);
    cards.Fill(2); // 12 records, 10 bands a page
    ASSERT_TRUE(report->PrepareReport(true)) << report->Errors().join('\n').toStdString();
    const TPreparedReport& pages = *PreparedPages(*report);
    // The printable height is 27.7 cm, about 1047 units, so ten bands of 100 fit and the other two
    // go to a second page.
    ASSERT_EQ(pages.PageCount(), 2);
    // The total number of pages is known only once the last page is built, so this text can't be
    // completed while its band is being placed.
    EXPECT_EQ(TextItems(pages, 1, QStringLiteral("12 di 2 pag. 2")).size(), 1u);
    // Calc runs after PrepareReport has returned, so the script's variables must still hold their
    // values: the last record is 12, and 12 * 10 = 120.
    EXPECT_EQ(report->Calc(QStringLiteral("LastPrintedCardNo")).toInt(), 120);
}

TEST_F(PageBuilder, ErrorsAnswerFalseAndAreShown) {
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="begin end.">
  <TfrxReportPage Name="Page1">
    <TfrxMasterData Name="MasterData1" Height="100" Top="20" Width="718" DataSet="nessuno" DataSetName="nessuno"/>
  </TfrxReportPage>
</TfrxReport>)");
    auto report = LoadText(xml);
    EXPECT_FALSE(report->PrepareReport(true));
    ASSERT_FALSE(shownErrors.isEmpty());
    // The message has to name the dataset that couldn't be found, or the user couldn't tell which
    // band to correct.
    EXPECT_TRUE(shownErrors.join(' ').contains(QStringLiteral("nessuno")));

    auto broken = LoadText(QString(xml).replace(QStringLiteral("begin end."), QStringLiteral("begin x := ; end.")));
    EXPECT_FALSE(broken->PrepareReport(true));
}

TEST_F(PageBuilder, AnotherScriptLanguageBuildsThePagesWithoutTheScript) {
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="C++Script" ScriptText.Text="{ }">
  <Datasets><item DataSet="dataset" DataSetName="dataset"/></Datasets>
  <TfrxReportPage Name="Page1">
    <TfrxMasterData Name="MasterData1" Height="20" Top="20" Width="718" DataSet="dataset" DataSetName="dataset">
      <TfrxMemoView Name="Memo1" Width="200" Height="20" Text="n. [dataset.&#34;Num&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)");
    auto report = LoadText(xml);
    cards.Fill(1);
    // The answer is false because the script can't run, yet the pages are built all the same and
    // are read below.
    EXPECT_FALSE(report->PrepareReport(true));
    EXPECT_TRUE(shownErrors.join(' ').contains(QStringLiteral("C++Script")));
    const TPreparedReport& pages = *PreparedPages(*report);
    ASSERT_EQ(pages.PageCount(), 1);
    // One series gives six records, and their bands of 20 units fit on a single page. Finding the
    // sixth shows that the data was run through to the end.
    EXPECT_EQ(TextItems(pages, 0, QStringLiteral("n. 6")).size(), 1u);
}

TEST_F(PageBuilder, ClearLastReportDropsEarlierPages) {
    auto report = LoadTemplate("1x6.fr3");
    cards.Fill(2);
    ASSERT_TRUE(report->PrepareReport(true));
    // With false the new pages are added after the earlier ones, 2 + 2 = 4; with true the earlier
    // ones are dropped first. The pages are fetched again after each run, not kept from before.
    ASSERT_TRUE(report->PrepareReport(false));
    EXPECT_EQ(PreparedPages(*report)->PageCount(), 4);
    ASSERT_TRUE(report->PrepareReport(true));
    EXPECT_EQ(PreparedPages(*report)->PageCount(), 2);
}

TEST_F(PageBuilder, GroupsHeadersFootersAndSums) {
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="begin end.">
  <Datasets><item DataSet="dataset" DataSetName="dataset"/></Datasets>
  <TfrxReportPage Name="Page1">
    <TfrxReportTitle Name="Title1" Height="20" Top="0" Width="718"><TfrxMemoView Name="T" Width="200" Height="20" Text="Titolo"/></TfrxReportTitle>
    <TfrxHeader Name="Header1" Height="20" Top="30" Width="718"><TfrxMemoView Name="H" Width="200" Height="20" Text="Intestazione"/></TfrxHeader>
    <TfrxGroupHeader Name="Group1" Height="20" Top="60" Width="718" Condition="dataset.&#34;Series&#34;"><TfrxMemoView Name="G" Width="200" Height="20" Text="Serie [dataset.&#34;Series&#34;]"/></TfrxGroupHeader>
    <TfrxMasterData Name="MasterData1" Height="20" Top="90" Width="718" DataSet="dataset" DataSetName="dataset"><TfrxMemoView Name="M" Width="200" Height="20" Text="[dataset.&#34;Num&#34;]"/></TfrxMasterData>
    <TfrxGroupFooter Name="GroupFooter1" Height="20" Top="120" Width="718"><TfrxMemoView Name="GF" Width="200" Height="20" Text="Somma [SUM(&#60;dataset.&#34;Num&#34;&#62;,MasterData1)]"/></TfrxGroupFooter>
    <TfrxFooter Name="Footer1" Height="20" Top="150" Width="718"><TfrxMemoView Name="F" Width="200" Height="20" Text="Carte [COUNT(MasterData1)]"/></TfrxFooter>
  </TfrxReportPage>
</TfrxReport>)");
    auto report = LoadText(xml);
    cards.Fill(2);
    ASSERT_TRUE(report->PrepareReport(true)) << report->Errors().join('\n').toStdString();
    const TPreparedReport& pages = *PreparedPages(*report);
    QStringList texts;
    // Collects the texts across the pages in printing order, so the indexes below don't depend on
    // where a page ends.
    for (int p = 0; p < pages.PageCount(); ++p)
        for (const auto& item : pages.Items(p))
            texts << pages.Text(item);
    // Title and header, two group headers, twelve cards, two group footers and one footer: 19
    // texts, enough for the highest index used below, 18.
    ASSERT_GE(texts.size(), 2 + 2 + 12 + 2 + 1);
    EXPECT_EQ(texts[0], QStringLiteral("Titolo"));
    EXPECT_EQ(texts[1], QStringLiteral("Intestazione"));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Serie ")));
    EXPECT_EQ(texts[3], QStringLiteral("1"));
    EXPECT_EQ(texts[9], QStringLiteral("Somma 21"));  // 1+...+6
    EXPECT_TRUE(texts[10].startsWith(QStringLiteral("Serie ")));
    // The sum starts again with each group; carried on, it would be 78 here. The count in the
    // footer covers both groups, hence 12.
    EXPECT_EQ(texts[17], QStringLiteral("Somma 57")); // 7+...+12
    EXPECT_EQ(texts[18], QStringLiteral("Carte 12"));
}

} // namespace

// The tests need a main of their own because Qt's fonts and text layout require an application
// object, which must exist until the last test has ended.
int main(int argc, char** argv) {
    // Set before QApplication is built, since that is when Qt picks its platform plugin. A value
    // already in the environment wins, so the tests can still be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
