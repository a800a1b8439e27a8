/*
 * Shows prepared pages in a scrolling view inside a dialog with a tool bar. Relayout stacks the
 * pages in content pixels for the current zoom and sets the scroll ranges; painting, page lookup,
 * jumps and highlighting read the page tops it leaves in FTops. Scrolling, zooming and marking a
 * match lead to ViewChanged, from which the window refreshes its zoom label and page status. Find
 * asks the report for the next match and hands it to the view to mark and reveal. The report is
 * held by reference, so it must outlive the window and stay unchanged while its layout is in use.
 */
#include "Preview.h"

#include "EngineResources.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int Gap = 12; // between pages and around them
// Must stay in ascending order: ZoomIn takes the first larger step, ZoomOut searches from the end.
// The outer values equal MinZoom and MaxZoom.
const double ZoomSteps[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
} // namespace

TPreviewArea::TPreviewArea(const TPreparedReport& report, QWidget* parent) : QAbstractScrollArea(parent), FReport(report)
{
    setObjectName(QStringLiteral("PreviewArea"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole viewport itself, so a background fill by Qt would be wasted.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    Relayout();
}

// Report units are 1/96 inch, so zoom 2 on a 144 dpi screen gives 2 * 144 / 96 = 3 pixels per
// unit.
double TPreviewArea::PixelsPerUnit() const
{
    return FZoom * viewport()->logicalDpiX() / 96.0;
}

// Rounds to whole pixels so that layout and painting agree on a page's edges; at least 1 pixel
// each way. A4 at zoom 1 and 96 dpi is 793.7 x 1122.5 units, hence 794 x 1123.
QSize TPreviewArea::PageSize(int page) const
{
    const QSizeF s = FReport.Page(page).SizeUnits() * PixelsPerUnit();
    return QSize(std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
}

// keepFraction is the point of the content height, 0 to 1, to bring to the middle of the view; a
// negative value leaves the scroll position alone, apart from clamping to the new range. Two A4
// pages at zoom 1 and 96 dpi get tops 12 and 12 + 1123 + 12 = 1147, and a content height of 2282.
void TPreviewArea::Relayout(double keepFraction)
{
    const int pages = FReport.PageCount();
    FTops.resize(size_t(pages));
    int y = Gap, width = 0;
    for (int i = 0; i < pages; ++i) {
        const QSize s = PageSize(i);
        FTops[size_t(i)] = y;
        y += s.height() + Gap;
        width = std::max(width, s.width());
    }
    FContentWidth = width + 2 * Gap;
    FContentHeight = y;
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // The ranges come before setValue below, which clamps to whatever range is in force.
    v->setRange(0, std::max(0, FContentHeight - viewport()->height()));
    v->setPageStep(viewport()->height());
    h->setRange(0, std::max(0, FContentWidth - viewport()->width()));
    h->setPageStep(viewport()->width());
    if (keepFraction >= 0)
        v->setValue(int(std::lround(keepFraction * FContentHeight - viewport()->height() / 2.0)));
    viewport()->update();
    emit ViewChanged();
}

void TPreviewArea::SetZoom(double zoom)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    // Taken before FZoom changes, since scroll value and content height still belong to the old
    // zoom. With scroll 0, a view 600 high and content 2282 high, the middle is at 300 / 2282 =
    // 0.13.
    const double centre = FContentHeight > 0
                              ? (verticalScrollBar()->value() + viewport()->height() / 2.0) / FContentHeight
                              : 0.0;
    FZoom = zoom;
    Relayout(centre);
}

void TPreviewArea::ZoomIn()
{
    // The tolerance keeps a zoom that already equals a step, give or take rounding, from choosing
    // that step again. From a fitted 1.23 this goes to 1.25; at 8.0 no step is larger and nothing
    // happens.
    for (double step : ZoomSteps)
        if (step > FZoom + 1e-6) {
            SetZoom(step);
            return;
        }
}

void TPreviewArea::ZoomOut()
{
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
        if (*it < FZoom - 1e-6) {
            SetZoom(*it);
            return;
        }
}

void TPreviewArea::ZoomToPageWidth()
{
    if (FReport.PageCount() == 0)
        return;
    // Page width in pixels at zoom 1. In a view 1000 wide, A4 at 96 dpi gives (1000 - 24) / 793.7
    // = 1.23; SetZoom clamps extreme results.
    const double atOne = FReport.Page(CurrentPage()).SizeUnits().width() * viewport()->logicalDpiX() / 96.0;
    SetZoom((viewport()->width() - 2.0 * Gap) / atOne);
}

void TPreviewArea::ZoomToWholePage()
{
    if (FReport.PageCount() == 0)
        return;
    // Remembered before zooming, because the new layout may put another page at the spot
    // CurrentPage tests.
    const int page = CurrentPage();
    const QSizeF atOne = FReport.Page(page).SizeUnits() * (viewport()->logicalDpiX() / 96.0);
    SetZoom(std::min((viewport()->width() - 2.0 * Gap) / atOne.width(),
                     (viewport()->height() - 2.0 * Gap) / atOne.height()));
    GoToPage(page);
}

int TPreviewArea::CurrentPage() const
{
    if (FTops.empty())
        return 0;
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    // Finds the first top below y; the page before it is the current one, so the gap under a page
    // still counts as that page. With tops 12 and 1147, y = 1200 gives page 1. The max covers a y
    // above the first top.
    const auto it = std::upper_bound(FTops.begin(), FTops.end(), y);
    return std::max(0, int(it - FTops.begin()) - 1);
}

void TPreviewArea::GoToPage(int page)
{
    if (FTops.empty())
        return;
    // Clamping lets the navigator buttons pass current - 1 or current + 1 without checking for the
    // ends.
    page = std::clamp(page, 0, int(FTops.size()) - 1);
    verticalScrollBar()->setValue(FTops[size_t(page)] - Gap / 2);
}

QRect TPreviewArea::PageRect(int page) const
{
    const QSize s = PageSize(page);
    // Centres each page in the wider of content and view, so narrow pages sit in the middle
    // whether or not there is anything to scroll sideways.
    const int width = std::max(FContentWidth, viewport()->width());
    return QRect(QPoint((width - s.width()) / 2 - horizontalScrollBar()->value(),
                        FTops[size_t(page)] - verticalScrollBar()->value()),
                 s);
}

void TPreviewArea::Highlight(TTextPosition position)
{
    FHighlight = position;
    if (position.Valid()) {
        const TPreparedItem& item = FReport.Items(position.Page)[size_t(position.Item)];
        const double ppu = PixelsPerUnit();
        // Item positions become content pixels here, the same scale as the scroll bar values they
        // are compared with.
        const int top = FTops[size_t(position.Page)] + int(item.Y * ppu);
        const int bottom = top + int(item.H * ppu);
        QScrollBar* v = verticalScrollBar();
        if (top < v->value() || bottom > v->value() + viewport()->height())
            v->setValue(top - viewport()->height() / 3);
        const QRect page = PageRect(position.Page);
        // PageRect answers viewport coordinates; adding the scroll value back turns them into
        // content coordinates.
        const int left = page.left() + horizontalScrollBar()->value() + int(item.X * ppu);
        const int right = left + int(item.W * ppu);
        QScrollBar* h = horizontalScrollBar();
        if (left < h->value() || right > h->value() + viewport()->width())
            h->setValue(left - Gap);
    }
    // Needed even when nothing scrolled, as the mark itself has moved or gone.
    viewport()->update();
    emit ViewChanged();
}

void TPreviewArea::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    if (FTops.empty())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const double ppu = PixelsPerUnit();
    // The first page whose bottom is in sight, then on until one starts below.
    auto it = std::upper_bound(FTops.begin(), FTops.end(), top);
    int page = std::max(0, int(it - FTops.begin()) - 1);
    for (; page < int(FTops.size()) && FTops[size_t(page)] < bottom; ++page) {
        const QRect r = PageRect(page);
        // The page found above may already end out of sight when the view starts in the gap below
        // it.
        if (r.bottom() < 0)
            continue;
        p.fillRect(r.translated(3, 3), QColor(0x40, 0x40, 0x40));
        p.fillRect(r, Qt::white);
        // Clip and origin are per page; without restore the next page would inherit this one's
        // offset and clip. The clip keeps items that overrun the sheet out of the gap.
        p.save();
        p.setClipRect(r);
        p.translate(r.topLeft());
        TRenderOptions options;
        options.HighlightItem = FHighlight.Page == page ? FHighlight.Item : -1;
        FRenderer.Render(p, FReport, page, ppu, options);
        p.restore();
    }
}

void TPreviewArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void TPreviewArea::wheelEvent(QWheelEvent* event)
{
    // One zoom step per event, whatever the size of the delta; the event is consumed so that it
    // does not scroll as well.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            ZoomIn();
        else if (event->angleDelta().y() < 0)
            ZoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TPreviewArea::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Home: v->setValue(0); break;
    case Qt::Key_End: v->setValue(v->maximum()); break;
    // Plus and Minus zoom only with Ctrl; otherwise the base class decides what becomes of the
    // key.
    case Qt::Key_Plus:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QAbstractScrollArea::keyPressEvent(event);
        ZoomIn();
        break;
    case Qt::Key_Minus:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QAbstractScrollArea::keyPressEvent(event);
        ZoomOut();
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

// Called by the scroll area when a scroll bar moves. Repaints the view instead of shifting pixels,
// and announces the move so that the page status follows.
void TPreviewArea::scrollContentsBy(int, int)
{
    viewport()->update();
    emit ViewChanged();
}

TPreviewWindow::TPreviewWindow(const TPreparedReport& report, const TPreviewOptions& options, QWidget* parent)
    : QDialog(parent), FReport(report), FOptions(options)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(options.Title.isEmpty() ? Res("prvTitle") : options.Title);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    FArea = new TPreviewArea(report, this);
    layout->addWidget(FArea, 1);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    FStatus->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(FStatus);

    // Adds a tool bar action and names its button after it: "actPrint" loses three characters and
    // becomes "btnPrint", so names need a three-letter prefix.
    auto action = [&](const char* name, const char* text, auto slot, const QKeySequence& key = {}) {
        QAction* a = bar->addAction(Res(text));
        a->setObjectName(QString::fromLatin1(name));
        bar->widgetForAction(a)->setObjectName(QStringLiteral("btn") + QString::fromLatin1(name + 3));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const TPreviewButtons b = options.Buttons;
    // The lambdas call the copy in FOptions, since the options parameter need not live as long as
    // the window.
    if ((b & pbPrint) && options.OnPrint)
        action("actPrint", "prvPrint", [this] { FOptions.OnPrint(); });
    if ((b & pbExport) && options.OnExport)
        action("actExport", "prvExport", [this] { FOptions.OnExport(); });
    if ((b & (pbPrint | pbExport)) && (options.OnPrint || options.OnExport))
        bar->addSeparator();
    if (b & pbZoom) {
        action("actZoomOut", "prvZoomOut", [this] { FArea->ZoomOut(); }, QKeySequence::ZoomOut);
        auto* zoom = new QLabel(bar);
        zoom->setObjectName(QStringLiteral("lblZoom"));
        zoom->setMinimumWidth(48);
        zoom->setAlignment(Qt::AlignCenter);
        bar->addWidget(zoom);
        action("actZoomIn", "prvZoomIn", [this] { FArea->ZoomIn(); }, QKeySequence::ZoomIn);
        action("actPageWidth", "prvPageWidth", [this] { FArea->ZoomToPageWidth(); });
        action("actWholePage", "prvWholePage", [this] { FArea->ZoomToWholePage(); });
        connect(FArea, &TPreviewArea::ViewChanged, zoom,
                [this, zoom] { zoom->setText(QStringLiteral("%1%").arg(std::lround(FArea->Zoom() * 100))); });
        bar->addSeparator();
    }
    if (b & pbFind) {
        auto* label = new QLabel(Res("prvFindText"), bar);
        label->setContentsMargins(4, 0, 4, 0);
        bar->addWidget(label);
        FFindText = new QLineEdit(bar);
        FFindText->setObjectName(QStringLiteral("edtFind"));
        FFindText->setMaximumWidth(200);
        label->setBuddy(FFindText);
        bar->addWidget(FFindText);
        connect(FFindText, &QLineEdit::returnPressed, this, [this] { Find(FFindText->text()); });
        action("actFind", "prvFind", [this] { Find(FFindText->text()); });
        action("actFindNext", "prvFindNext", [this] { FindNext(); }, QKeySequence::FindNext);
        // Has no button; adding it to the window is what makes its shortcut work.
        auto* focus = new QAction(this);
        focus->setShortcut(QKeySequence::Find);
        connect(focus, &QAction::triggered, FFindText, [this] { FFindText->setFocus(); FFindText->selectAll(); });
        addAction(focus);
        bar->addSeparator();
    }
    if (b & pbNavigator) {
        action("actFirst", "prvFirst", [this] { FArea->GoToPage(0); });
        action("actPrior", "prvPrior", [this] { FArea->GoToPage(FArea->CurrentPage() - 1); });
        action("actNext", "prvNext", [this] { FArea->GoToPage(FArea->CurrentPage() + 1); });
        action("actLast", "prvLast", [this] { FArea->GoToPage(FReport.PageCount() - 1); });
    }
    if (!(b & pbNoClose)) {
        // The stretching spacer pushes the close button to the far end of the bar.
        auto* spacer = new QWidget(bar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(spacer);
        auto* close = new QPushButton(Res("btnClose"), bar);
        close->setObjectName(QStringLiteral("btnClose"));
        close->setAutoDefault(false); // Enter in the find box must not close the window
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        bar->addWidget(close);
    }
    connect(FArea, &TPreviewArea::ViewChanged, this, &TPreviewWindow::UpdateStatus);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(std::min(avail.width(), 1000), avail.height() * 9 / 10);
    }
    // Comes after the connections above, so its ViewChanged fills the zoom label for the first
    // time.
    FArea->SetZoom(options.Zoom);
    FArea->GoToPage(0);
    UpdateStatus();
    FArea->setFocus();
}

bool TPreviewWindow::Find(const QString& text)
{
    if (FFindText && FFindText->text() != text)
        FFindText->setText(text);
    TTextPosition from = FArea->Highlighted();
    // A repeated text continues after the marked match. A new text, or no mark, starts on the
    // current page, where item -1 stands before item 0 so the first item is searched too.
    if (text != FLastFind || !from.Valid())
        from = {FArea->CurrentPage(), -1};
    FLastFind = text;
    const TTextPosition found = FReport.FindNext(text, from);
    FArea->Highlight(found);
    // Must follow Highlight, whose ViewChanged makes UpdateStatus overwrite the status text.
    if (!found.Valid())
        FStatus->setText(Res("prvNotFound"));
    return found.Valid();
}

// Repeats the last text searched, and Find puts it back into the box if that was edited since.
// Before any search the box supplies the text.
bool TPreviewWindow::FindNext()
{
    return Find(FLastFind.isEmpty() && FFindText ? FFindText->text() : FLastFind);
}

void TPreviewWindow::UpdateStatus()
{
    if (FReport.PageCount() == 0)
        FStatus->setText(Res("prvNoPages"));
    else
        FStatus->setText(Res("prvPageOf").arg(FArea->CurrentPage() + 1).arg(FReport.PageCount()));
}

void ShowPreview(const TPreparedReport& report, const TPreviewOptions& options, QWidget* parent)
{
    TPreviewWindow window(report, options, parent);
    window.exec();
}
