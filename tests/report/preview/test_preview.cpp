/*
 * Drives the preview window as a user would, with clicks, keys and wheel events, then reads back
 * the zoom, scroll position, highlighted match and the pixels on screen. The fixture's Open builds
 * the report, shows the window and waits for it, so it has to come first in a fixture test; Click,
 * View and the area pointer depend on it. The modal case stands apart, since ShowPreview makes its
 * own window and blocks until that is closed.
 */
#include "CardPages.h"
#include "Drive.h"
#include "EngineResources.h"
#include "Preview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the window goes before the report it was given. The
// area is only borrowed from the window.
class Preview : public testing::Test {
protected:
    void Open(int pages, TPreviewOptions options = {})
    {
        CardPages::Build(report, pages);
        window = std::make_unique<TPreviewWindow>(report, options);
        window->resize(900, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(20); // let the layout settle
        area = window->Area();
    }
    // Finds the button by object name; the assertion reports a missing one by that name before the
    // pointer is used.
    void Click(const char* name)
    {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QImage View() const { return area->viewport()->grab().toImage(); }

    TPreparedReport report;
    std::unique_ptr<TPreviewWindow> window;
    TPreviewArea* area = nullptr;
};

} // namespace

TEST_F(Preview, OpensAtTheGivenZoomWithTheAskedButtonsOnly)
{
    TPreviewOptions options;
    options.Buttons = pbZoom | pbFind;
    options.Zoom = 1.0;
    // OnPrint is given while the button set leaves printing out, so the callback alone must not
    // bring actPrint back.
    options.OnPrint = [] {};
    Open(4, options);
    EXPECT_DOUBLE_EQ(area->Zoom(), 1.0);
    // 210 mm is the A4 width; at 96 dpi and zoom 1.0 that makes 210 / 25.4 * 96 = 793.7 pixels.
    EXPECT_NEAR(area->PageRect(0).width(), 210 / 25.4 * area->viewport()->logicalDpiX(), 1.5);
    for (const char* name : {"actZoomIn", "actZoomOut", "actPageWidth", "actWholePage", "actFind", "actFindNext"})
        EXPECT_NE(window->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"actPrint", "actExport", "actFirst", "actNext"})
        EXPECT_EQ(window->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblZoom"))->text(), QStringLiteral("100%"));
    // The first page is drawn: the paper is white where a card's frame is not.
    const QImage view = View();
    const QRect page = area->PageRect(0);
    EXPECT_EQ(view.pixel(page.left() + 5, page.top() + 5), qRgb(255, 255, 255));
    // Six pixels past the right edge lies the background, which must differ from the paper.
    EXPECT_NE(view.pixel(page.right() + 6, page.top() + 5), qRgb(255, 255, 255));
}

TEST_F(Preview, ZoomButtonsStepAndFit)
{
    Open(2);
    Click("btnZoomIn");
    EXPECT_DOUBLE_EQ(area->Zoom(), 1.25);
    Click("btnZoomOut");
    Click("btnZoomOut");
    EXPECT_DOUBLE_EQ(area->Zoom(), 0.75);
    Click("btnPageWidth");
    EXPECT_NEAR(area->PageRect(0).width(), area->viewport()->width() - 24, 2);
    Click("btnWholePage");
    const QRect page = area->PageRect(area->CurrentPage());
    EXPECT_LE(page.height(), area->viewport()->height());
    EXPECT_GE(page.top(), 0);
    EXPECT_LE(page.bottom(), area->viewport()->height());

    const double before = area->Zoom();
    // An angle delta of 120 is one wheel notch, and with Ctrl held it must zoom. The event goes to
    // the viewport, where a scroll area receives its wheel input.
    QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->Zoom(), before);
}

TEST_F(Preview, FindHighlightsTheMatchAndMovesOn)
{
    Open(5);
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("edtFind"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("serie # 3"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(window->isVisible()); // Enter searched, it did not close the window
    const TTextPosition first = area->Highlighted();
    ASSERT_EQ(first.Page, 2);
    EXPECT_EQ(area->CurrentPage(), 2); // scrolled to it

    // The match is marked on screen.
    const TPreparedItem& item = report.Items(first.Page)[size_t(first.Item)];
    const QRect page = area->PageRect(first.Page);
    const double ppu = area->PixelsPerUnit();
    // Item positions are in report units from the page corner, so they are scaled to pixels and
    // then moved by the page's place in the viewport. Three units in keeps the point clear of the
    // item's edge.
    const QPoint inside(page.left() + int((item.X + 3) * ppu), page.top() + int((item.Y + 3) * ppu));
    ASSERT_TRUE(area->viewport()->rect().contains(inside));
    const QRgb mark = View().pixel(inside);
    // White paper has blue at 255 and black ink has red at 0, so neither passes both checks.
    EXPECT_GT(qRed(mark), 200);
    EXPECT_LT(qBlue(mark), 200);

    Click("btnFindNext");
    const TTextPosition second = area->Highlighted();
    EXPECT_EQ(second.Page, 2);
    EXPECT_GT(second.Item, first.Item);

    // keyClicks adds to the text already there, so the old query must go first.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("assente"));
    Click("btnFind");
    EXPECT_FALSE(area->Highlighted().Valid());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(), Res("prvNotFound"));
}

TEST_F(Preview, KeysScrollLikeADocumentViewer)
{
    // Thirty pages leave enough room that one page step plus one line step does not run into the
    // end of the scroll range.
    Open(30);
    QScrollBar* v = area->verticalScrollBar();
    area->setFocus();
    const int page = v->pageStep(), start = v->value();
    EXPECT_EQ(page, area->viewport()->height());
    QTest::keyClick(area, Qt::Key_PageDown);
    EXPECT_EQ(v->value(), start + page);
    QTest::keyClick(area, Qt::Key_Down);
    EXPECT_EQ(v->value(), start + page + v->singleStep());
    QTest::keyClick(area, Qt::Key_End);
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_EQ(area->CurrentPage(), 29);
    // The last page is drawn though nothing above it is.
    const QRect last = area->PageRect(29);
    EXPECT_EQ(View().pixel(last.left() + 5, last.bottom() - 5), qRgb(255, 255, 255));
    QTest::keyClick(area, Qt::Key_Home);
    EXPECT_EQ(v->value(), 0);
}

TEST(PreviewModal, ShowPreviewReturnsWhenClosed)
{
    TPreparedReport report;
    CardPages::Build(report, 10000); // a long run opens at once
    bool seen = false;
    // The handler must be armed before ShowPreview, which returns only when the window closes, and
    // it is this handler that closes it.
    Drive::WhenModal<TPreviewWindow>(QStringLiteral("PreviewWindow"), [&](TPreviewWindow* w) {
        seen = w->Area()->PageRect(0).height() > 0;
        w->findChild<QAbstractButton*>(QStringLiteral("btnClose"))->click();
    });
    ShowPreview(report, {});
    EXPECT_TRUE(seen);
}

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while the application object is built, so this has to run
    // first.
    Drive::UseOffscreenPlatform();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
