/*
 * Checks the prepared report as a data store, with no window or printer involved: colours decode,
 * pages keep their items in order, repeated texts, styles and pictures are stored once, and
 * searches run across pages. Small cases add pages and items by hand, while the sharing, memory
 * and search cases fill the report through CardPages::Build. A page must exist before items are
 * added, and page indexes count from 0 although the printed series numbers count from 1.
 */
#include "CardPages.h"
#include "Exception.h"
#include "PreparedReport.h"

#include <gtest/gtest.h>

TEST(ColorFromWindows, MapsBgrAndSystemColours)
{
    // The third entry has three different bytes, so a swap would show: 0x336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    struct Case {
        int value;
        QRgb expected;
    } cases[] = {
        {0x000000FF, qRgb(255, 0, 0)},     // BGR: red lives in the low byte
        {0x00FF0000, qRgb(0, 0, 255)},
        {0x00336699, qRgb(0x99, 0x66, 0x33)},
        {WinColorWindowText, qRgb(0, 0, 0)},
        {WinColorWindow, qRgb(255, 255, 255)},
        {WinColorBtnFace, qRgb(240, 240, 240)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromWindows(c.value).rgba(), c.expected) << std::hex << c.value;
    EXPECT_EQ(ColorFromWindows(WinColorNone).alpha(), 0);
}

TEST(PreparedReport, ItemsNeedAPage)
{
    TPreparedReport report;
    EXPECT_THROW(report.AddText(QRectF(0, 0, 10, 10), QStringLiteral("x"), {}), Exception);
    report.AddPage();
    // A page now exists, so what must throw here is picture index 3, as no picture was added.
    EXPECT_THROW(report.AddItem(TItemKind::Picture, QRectF(0, 0, 10, 10), {}, {}, 3), Exception);
}

TEST(PreparedReport, PagesKeepTheirItemsInOrder)
{
    TPreparedReport report;
    report.AddPage();
    report.AddText(QRectF(1, 2, 3, 4), QStringLiteral("uno"), {});
    // Paper sizes are in millimetres: 297 becomes the 29.7 cm checked below through
    // ReportUnitsPerCm.
    TPageSetup landscape;
    landscape.PaperWidth = 297;
    landscape.PaperHeight = 210;
    landscape.Orientation = TOrientation::Landscape;
    report.AddPage(landscape);
    report.AddText(QRectF(5, 6, 7, 8), QStringLiteral("due"), {});
    report.AddText(QRectF(9, 9, 9, 9), QStringLiteral("tre"), {});
    ASSERT_EQ(report.PageCount(), 2);
    ASSERT_EQ(report.Items(0).size(), 1u);
    ASSERT_EQ(report.Items(1).size(), 2u);
    EXPECT_EQ(report.Text(report.Items(1)[1]), QStringLiteral("tre"));
    EXPECT_EQ(report.Items(0)[0].Rect(), QRectF(1, 2, 3, 4));
    EXPECT_NEAR(report.Page(1).SizeUnits().width(), 29.7 * ReportUnitsPerCm, 0.01);
    report.Clear();
    EXPECT_EQ(report.PageCount(), 0);
    EXPECT_EQ(report.ItemCount(), 0u);
}

TEST(PreparedReport, SharesTextsStylesAndPictures)
{
    // Each page brings seven texts of its own, six card titles and one series title, which is the
    // 20 * 7 in the string bound.
    TPreparedReport report;
    CardPages::Build(report, 20);
    // 20 pages x (6 x (27 cells + 2 strips) + 3 lines), but only a handful of looks.
    EXPECT_EQ(report.ItemCount(), 20u * 177u);
    EXPECT_LE(report.StyleCount(), 4);
    // Cell numbers repeat from page to page; card and series numbers do not.
    EXPECT_LT(report.StringCount(), 100 + 20 * 7 + 2);

    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    report.AddPage();
    const int a = report.AddPicture(png);
    // Pictures are matched by content: equal bytes give back the first index, one more byte makes
    // a new entry.
    EXPECT_EQ(report.AddPicture(QByteArray(png)), a);
    EXPECT_NE(report.AddPicture(png + "x"), a);
}

TEST(PreparedReport, LongRunsStaySmall)
{
    // 100 MiB over 1.77 million items leaves about 59 bytes for each, shared tables included.
    TPreparedReport report;
    CardPages::Build(report, 10000);
    // 1.77 million items: far below the half gigabyte allowed.
    EXPECT_LT(report.MemoryUsage(), 100u * 1024 * 1024);
}

TEST(PreparedReport, FindsTextAcrossPagesAndWraps)
{
    TPreparedReport report;
    CardPages::Build(report, 3);
    const QList<int> onFirst = report.FindInPage(0, QStringLiteral("cartella # 1"));
    ASSERT_EQ(onFirst.size(), 1); // not "cartella # 10": that card is on page 1
    EXPECT_EQ(report.Text(report.Items(0)[onFirst[0]]), QStringLiteral("cartella # 1"));

    // This query and the one in the loop differ in case, yet both must land on the same strips.
    TTextPosition pos = report.FindNext(QStringLiteral("SERIE # 2"));
    EXPECT_EQ(pos.Page, 1);
    std::vector<TTextPosition> seen{pos};
    for (int i = 0; i < 6; ++i)
        seen.push_back(pos = report.FindNext(QStringLiteral("serie # 2"), pos));
    // Six strips on page 1, then back to the first of them.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(seen[i].Page, 1);
    EXPECT_EQ(seen[6], seen[0]);
    EXPECT_LT(seen[0].Item, seen[1].Item);

    EXPECT_FALSE(report.FindNext(QStringLiteral("assente")).Valid());
    EXPECT_FALSE(report.FindNext(QString()).Valid());
    EXPECT_EQ(report.FindNext(QStringLiteral("Serie # 3"), {}, Qt::CaseSensitive).Page, -1);
}
