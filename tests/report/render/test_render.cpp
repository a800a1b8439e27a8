/*
 * Renders prepared pages into images and judges them by their pixels, without stored reference
 * pictures. A test builds a report with OneText or CardPages::AddPage, paints it with Render, then
 * looks at single pixels or at the bounding box that Ink returns. At scale 1.0 one report unit is
 * one pixel, so item coordinates apply to the image directly; at other scales they are multiplied
 * first. Glyph shapes vary with the installed fonts, so checks on text use bounds and tolerances
 * rather than exact positions.
 */
#include "CardPages.h"
#include "PageRenderer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The threshold drops faint antialiased pixels at glyph edges. Pure red still counts as dark,
// since qGray weighs it as 255 * 11 / 32 = 87, so coloured text is also measured as ink.
bool Dark(QRgb c) { return qGray(c) < 128; }

QImage Render(const TPreparedReport& report, int page, double scale, const TRenderOptions& options = {})
{
    const QSizeF size = report.Page(page).SizeUnits() * scale;
    QImage image(size.toSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled first; white also serves as the paper
    // for Ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    TPageRenderer().Render(painter, report, page, scale, options);
    return image;
}

// Bounding box of the dark pixels inside `area`.
QRect Ink(const QImage& image, QRect area, bool (*is)(QRgb) = Dark)
{
    // Clipping to the image lets callers pass a generous area, such as 1000 x 1000 on a page of
    // about 605 pixels, without reading outside it.
    area &= image.rect();
    // The start values are inside out, so the first match sets all four sides. If r is still -1 at
    // the end nothing matched, and a null rectangle is returned.
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(image.pixel(x, y))) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// A page holding one text item.
TPreparedReport OneText(const QRectF& rect, const QString& text, const TItemStyle& style,
                        TItemKind kind = TItemKind::Text)
{
    TPreparedReport report;
    TPageSetup small;
    small.PaperWidth = small.PaperHeight = 160; // mm: about 605 units
    report.AddPage(small);
    report.AddItem(kind, rect, text, style);
    return report;
}

} // namespace

TEST(Renderer, CardGridHasEveryCellFramedAndSharedEdgesSingle)
{
    TPreparedReport report;
    CardPages::AddPage(report, 1, 1);
    const double scale = 2.0; // 192 dpi: a 1-unit frame is 2 pixels
    const QImage image = Render(report, 0, scale);
    int blanks = 0;
    for (int card = 0; card < 6; ++card)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 9; ++c) {
                // Corners are scaled and rounded one by one, so neighbouring cells that share an
                // edge get the same pixel column for it. With two corner points, QRect includes
                // both, and right() and bottom() are the edge pixels themselves.
                const QRectF cell = CardPages::CellRect(card, r, c);
                const QRect px(QPoint(int(std::lround(cell.left() * scale)), int(std::lround(cell.top() * scale))),
                               QPoint(int(std::lround(cell.right() * scale)), int(std::lround(cell.bottom() * scale))));
                const int midX = px.center().x(), midY = px.center().y();
                SCOPED_TRACE(testing::Message() << "card " << card << " cell " << r << "," << c);
                EXPECT_TRUE(Dark(image.pixel(px.left(), midY)));
                EXPECT_TRUE(Dark(image.pixel(px.right(), midY)));
                EXPECT_TRUE(Dark(image.pixel(midX, px.top())));
                EXPECT_TRUE(Dark(image.pixel(midX, px.bottom())));
                // Number 0 stands for a blank cell. Moving in by 3 pixels leaves out the 2-pixel
                // frame, so what remains is only the cell's content.
                if (CardPages::CellNumber(card, r, c) == 0) {
                    ++blanks;
                    EXPECT_TRUE(Ink(image, px.adjusted(3, 3, -3, -3)).isNull()) << "blank cell has ink";
                } else {
                    EXPECT_FALSE(Ink(image, px.adjusted(3, 3, -3, -3)).isNull()) << "number missing";
                }
                // Across a shared edge the line is as thick as one frame.
                if (c < 8) {
                    // Counts dark pixels in a window of nine around the edge. Two frames drawn
                    // side by side would give 4 instead of 2. The last column is left out, as it
                    // has no neighbour to the right.
                    int run = 0;
                    for (int x = px.right() - 4; x <= px.right() + 4; ++x)
                        run += Dark(image.pixel(x, px.top() + 6));
                    EXPECT_EQ(run, 2);
                }
            }
    // Each card has 27 cells, 15 with numbers and 12 blank, so six cards give 72 blanks.
    EXPECT_EQ(blanks, 6 * 12);
}

TEST(Renderer, Rotated90ReadsBottomToTopFromTheLowerLeft)
{
    TItemStyle style;
    style.Font = {QStringLiteral("Arial"), 60.0f, FontBold};
    style.Rotation = 90; // left and top alignment
    // A tall memo, x from 100 to 200 and y from 50 to 550, in which the text runs along the long
    // side.
    const QRectF memo(100, 50, 100, 500);
    const QImage a = Render(OneText(memo, QStringLiteral("A"), style), 0, 1.0);
    const QImage ab = Render(OneText(memo, QStringLiteral("AB"), style), 0, 1.0);
    const QRect inkA = Ink(a, memo.toRect());
    ASSERT_FALSE(inkA.isNull());
    // Starts at the lower end, laid against the left side.
    EXPECT_GT(inkA.bottom(), memo.bottom() - 15);
    EXPECT_LT(inkA.left(), memo.left() + 25);
    EXPECT_GT(inkA.height(), inkA.width() / 2); // upright glyphs would be as wide as tall; rotated, wider along y
    // B's ink is what AB adds to A, and it is above A.
    QImage onlyB = ab;
    // Both pages have the same size and A sits at the same place in both, so whitening A's dark
    // pixels in the copy leaves B.
    for (int y = 0; y < ab.height(); ++y)
        for (int x = 0; x < ab.width(); ++x)
            if (Dark(a.pixel(x, y)))
                onlyB.setPixel(x, y, qRgb(255, 255, 255));
    // The search area is cut to end 3 pixels above A, which keeps leftover edge pixels of A out.
    // With A's top at 500, the bottom moves from 549 up by 550 - 500 + 2 = 52, to 497.
    const QRect inkB = Ink(onlyB, memo.toRect().adjusted(0, 0, 0, -(int(memo.bottom()) - inkA.top() + 2)));
    ASSERT_FALSE(inkB.isNull());
    EXPECT_LT(inkB.bottom(), inkA.top() + 3);

    // Horizontal centring centres along the long side.
    style.HAlign = TItemHAlign::Center;
    // The vertical alignment is still top, so the text moves to the middle of the height, y = 300,
    // but stays against the left side.
    const QRect centred = Ink(Render(OneText(memo, QStringLiteral("AB"), style), 0, 1.0), memo.toRect());
    EXPECT_NEAR(centred.center().y(), memo.center().y(), 4);
    EXPECT_LT(centred.left(), memo.left() + 25);
}

TEST(Renderer, Rotated270ReadsTopToBottom)
{
    TItemStyle style;
    style.Font = {QStringLiteral("Arial"), 60.0f, FontBold};
    style.Rotation = 270;
    const QRectF memo(100, 50, 100, 500);
    // The mirror image of the 90 degree case: the text starts near y = 50 and its top lies against
    // x = 200.
    const QRect ink = Ink(Render(OneText(memo, QStringLiteral("A"), style), 0, 1.0), memo.toRect());
    EXPECT_LT(ink.top(), memo.top() + 15);     // starts at the upper end
    EXPECT_GT(ink.right(), memo.right() - 25); // its top is the right side
}

TEST(Renderer, AlignsBothWays)
{
    struct Case {
        TItemHAlign h;
        TItemVAlign v;
        double x, y; // expected ink centre as a fraction of the memo
    } cases[] = {
        {TItemHAlign::Left, TItemVAlign::Top, 0.1, 0.3},     {TItemHAlign::Center, TItemVAlign::Center, 0.5, 0.5},
        {TItemHAlign::Right, TItemVAlign::Bottom, 0.9, 0.7}, {TItemHAlign::Right, TItemVAlign::Top, 0.9, 0.3},
        {TItemHAlign::Left, TItemVAlign::Bottom, 0.1, 0.7},  {TItemHAlign::Center, TItemVAlign::Top, 0.5, 0.3},
    };
    const QRectF memo(50, 50, 400, 150);
    for (const Case& c : cases) {
        TItemStyle style;
        style.Font = {QStringLiteral("Arial"), 40.0f, 0};
        style.HAlign = c.h;
        style.VAlign = c.v;
        const QRect ink = Ink(Render(OneText(memo, QStringLiteral("XX"), style), 0, 1.0), memo.toRect());
        SCOPED_TRACE(testing::Message() << int(c.h) << "/" << int(c.v));
        ASSERT_FALSE(ink.isNull());
        // The horizontal tolerance of 0.1 is 40 pixels on a width of 400. Left accepts 0 to 0.2,
        // centre 0.4 to 0.6 and right 0.8 to 1, so no two can be confused.
        EXPECT_NEAR((ink.center().x() - memo.left()) / memo.width(), c.x, 0.1);
        EXPECT_NEAR((ink.center().y() - memo.top()) / memo.height(), c.y, 0.2);
    }
}

TEST(Renderer, ScalesWithTheDevice)
{
    TItemStyle style;
    style.Font = {QStringLiteral("Arial"), 40.0f, 0};
    const QRectF memo(50, 50, 300, 100);
    // The search areas are larger than the pages on purpose and are clipped by Ink, so text that
    // strays from the memo is measured too.
    const QRect at1 = Ink(Render(OneText(memo, QStringLiteral("H"), style), 0, 1.0), QRect(0, 0, 1000, 1000));
    const QRect at3 = Ink(Render(OneText(memo, QStringLiteral("H"), style), 0, 3.0), QRect(0, 0, 3000, 3000));
    EXPECT_NEAR(at3.height(), 3.0 * at1.height(), 3);
    EXPECT_NEAR(at3.top(), 3.0 * at1.top(), 4);
}

TEST(Renderer, WrapsWordsOnlyWhenAsked)
{
    TItemStyle style;
    style.Font = {QStringLiteral("Arial"), 20.0f, 0};
    const QRectF memo(50, 50, 150, 300);
    const QString text = QStringLiteral("una frase lunga che non entra in una riga");
    // This render relies on wrapping being on by default. The area reaches past the memo, whose
    // right side is x = 200, so that the single line below can be seen running over it.
    const QRect wrapped = Ink(Render(OneText(memo, text, style), 0, 1.0), QRect(0, 0, 600, 600));
    style.WordWrap = false;
    const QRect single = Ink(Render(OneText(memo, text, style), 0, 1.0), QRect(0, 0, 600, 600));
    EXPECT_GT(wrapped.height(), 3 * 20);
    EXPECT_LE(wrapped.right(), int(memo.right()));
    EXPECT_LT(single.height(), 30);
    EXPECT_GT(single.right(), int(memo.right()));
}

TEST(Renderer, HtmlTagsRenderOnlyWhenAllowed)
{
    TItemStyle style;
    style.Font = {QStringLiteral("Arial"), 30.0f, 0};
    const QRectF memo(20, 20, 560, 100);
    const QString text = QStringLiteral("<b>A</b><font color=\"#ff0000\">B</font>");
    const QImage raw = Render(OneText(memo, text, style), 0, 1.0);
    style.AllowHTML = true;
    const QImage html = Render(OneText(memo, text, style), 0, 1.0);
    // It captures nothing, so it converts to the plain function pointer that Ink takes in place of
    // Dark.
    auto red = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; };
    EXPECT_GT(Ink(raw, memo.toRect()).width(), 3 * Ink(html, memo.toRect()).width()); // tags shown as text
    EXPECT_TRUE(Ink(raw, memo.toRect(), red).isNull());
    EXPECT_FALSE(Ink(html, memo.toRect(), red).isNull());
}

TEST(Renderer, FillsAndFramesWithStyles)
{
    TItemStyle style;
    style.FillColor = qRgb(0, 0, 255);
    style.FrameSides = FrameLeft | FrameBottom;
    style.FrameWidth = 3;
    style.FrameColor = qRgb(255, 0, 0);
    const QImage image = Render(OneText(QRectF(100, 100, 100, 100), QString(), style), 0, 1.0);
    // The box spans 100 to 200 both ways, so x = 100 is on the left side, y = 200 on the bottom
    // side and y = 100 on the first filled row.
    EXPECT_EQ(image.pixel(150, 150), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(150, 200), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(150, 100), qRgb(0, 0, 255)); // no top side
    EXPECT_EQ(image.pixel(98, 150), qRgb(255, 255, 255)); // 3 px centred on the edge: 99..101
}

TEST(Renderer, BarcodesPaintBars)
{
    TItemStyle style;
    style.BarcodeType = BarcodeTypeFromName(QStringLiteral("Code128"));
    // Type 0 means that the name was not recognised.
    ASSERT_NE(style.BarcodeType, 0);
    const QRectF box(50, 50, 400, 120);
    const QImage bars = Render(OneText(box, QStringLiteral("CARTELLA1"), style, TItemKind::Barcode), 0, 2.0);
    int edges = 0;
    // One row is scanned 30 units below the top, y = (50 + 30) * 2 = 160. Each bar adds two
    // changes between dark and light, so more than 40 changes need over 20 bars, while a solid
    // block would give two.
    const int y = int((box.top() + 30) * 2);
    for (int x = int(box.left() * 2); x < int(box.right() * 2); ++x)
        edges += Dark(bars.pixel(x, y)) != Dark(bars.pixel(x + 1, y));
    EXPECT_GT(edges, 40);

    TItemStyle qr;
    qr.BarcodeType = BarcodeTypeFromName(QStringLiteral("QRCode"));
    const QRect ink = Ink(Render(OneText(box, QStringLiteral("serie # 1"), qr, TItemKind::Barcode2D), 0, 1.0),
                          box.toRect());
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.width(), ink.height(), 3); // square modules, kept square
    // The box is 400 x 120, so the square symbol is limited by the height and must nearly fill it.
    EXPECT_NEAR(ink.height(), box.height(), 12);
}

TEST(Renderer, DataOnlyLeavesDecorationsOutAndHighlightMarks)
{
    TPreparedReport report;
    CardPages::AddPage(report, 1, 1);
    TRenderOptions options;
    options.DataOnly = true;
    const QImage data = Render(report, 0, 1.0, options);
    // The title strip along the left edge is an overlay item.
    EXPECT_TRUE(Ink(data, QRect(int(1.8 * CardPages::Cm), int(1.5 * CardPages::Cm), 40, 1000)).isNull());
    EXPECT_FALSE(Ink(Render(report, 0, 1.0), QRect(int(1.8 * CardPages::Cm), 0, 50, 1100)).isNull());

    // The page holds cards 1 to 6, so the text matches one item. FindInPage gives its index within
    // the page, which is also what HighlightItem expects.
    const QList<int> hit = report.FindInPage(0, QStringLiteral("cartella # 2"));
    ASSERT_EQ(hit.size(), 1);
    options = {};
    options.HighlightItem = hit[0];
    const QImage marked = Render(report, 0, 1.0, options);
    const QRectF r = report.Items(0)[hit[0]].Rect();
    // Three pixels in from the corner is background inside the item: white paper would fail the
    // blue check, black ink the red one.
    const QRgb c = marked.pixel(int(r.left() + 3), int(r.top() + 3));
    EXPECT_GT(qRed(c), 200);
    EXPECT_LT(qBlue(c), 200);
}

int main(int argc, char** argv)
{
    // Offscreen is only the default, so a platform already set in the environment is kept. It must
    // be set before QGuiApplication reads it, and that object must exist before any text is
    // painted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
