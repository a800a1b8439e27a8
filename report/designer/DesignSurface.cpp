/*
 * Draws the current page and turns mouse, keyboard and drop input into undo commands. Positions
 * arrive in widget pixels, are converted to page units by ToPage, and are compared with rectangles
 * from PageRectOf, which adds up the offsets of page margins and bands. A left press chooses a
 * mode and records start rectangles; moves then push commands that merge into one step, and
 * release ends the mode. The surface redraws on the context's signals, so edits don't repaint
 * directly.
 */
#include "DesignSurface.h"

#include "DesignCommands.h"
#include "DesignContext.h"
#include "DesignerSettings.h"
#include "DesignerTexts.h"
#include "ObjectFactory.h"
#include "ViewPainter.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// In page units, so captions scale with the zoom.
constexpr double CaptionHeight = 16;
// In widget pixels, so handles keep their size at any zoom.
constexpr int HandleSize = 6;
// Must not be zero: a zero merge key gives the command id -1, which switches merging off.
constexpr int NudgeKey = 1;

} // namespace

TDesignSurface::TDesignSurface(TDesignContext& context, QWidget* parent) : QWidget(parent), FContext(context)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    // An edit or a page switch can change the paper size, so the widget is measured again; a new
    // selection only needs a repaint.
    connect(&FContext, &TDesignContext::Changed, this, [this] { UpdateSize(); update(); });
    connect(&FContext, &TDesignContext::PageChanged, this, [this] { UpdateSize(); update(); });
    connect(&FContext, &TDesignContext::SelectionChanged, this, qOverload<>(&QWidget::update));
    UpdateSize();
}

void TDesignSurface::SetInsertClass(const QString& className)
{
    FInsertClass = className;
    setCursor(className.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TDesignSurface::SetShowGrid(bool show)
{
    FShowGrid = show;
    update();
}

void TDesignSurface::SetGridSize(double units)
{
    // Snap divides by FGrid, so zero, negative and very small values are ignored and the former
    // grid stays.
    if (units > 0.5)
        FGrid = units;
    update();
}

QSize TDesignSurface::sizeHint() const
{
    const auto* page = FContext.CurrentPage();
    if (!page)
        return {400, 300};
    const auto g = PageGeometryOf(*page);
    return QSize(int(g.PaperWidth * FZoom) + 2 * FMarginPx, int(g.PaperHeight * FZoom) + 2 * FMarginPx);
}

void TDesignSurface::UpdateSize()
{
    setMinimumSize(sizeHint());
    // Takes the larger of the present and the needed size, so the widget also fills any extra room
    // it was given.
    resize(std::max(width(), sizeHint().width()), std::max(height(), sizeHint().height()));
}

QPointF TDesignSurface::ToPage(const QPointF& w) const
{
    // The inverse of ToWidget, apart from that method's rounding to whole pixels. With a margin of
    // 20 and a zoom of 2, widget x 120 is page x 50.
    return (w - QPointF(FMarginPx, FMarginPx)) / FZoom;
}

QPoint TDesignSurface::ToWidget(const QPointF& p) const
{
    return (p * FZoom + QPointF(FMarginPx, FMarginPx)).toPoint();
}

QPointF TDesignSurface::ContentOrigin() const
{
    const auto* page = FContext.CurrentPage();
    if (!page)
        return {};
    const auto g = PageGeometryOf(*page);
    return {g.Left, g.Top};
}

// Objects store positions relative to their parent. A view in a band starts from the band's
// corner, found by the recursive call, and everything else from the corner of the page margins:
// margin 40, band top 100 and view top 5 give 145. The result isn't normalized, as lines can have
// negative sides.
QRectF TDesignSurface::PageRectOf(const TReportObject& object) const
{
    QPointF origin = ContentOrigin();
    if (const auto* parent = object.Parent(); parent && parent->IsBand())
        origin = PageRectOf(*parent).topLeft();
    return QRectF(origin + QPointF(object.Left(), object.Top()), QSizeF(object.Width(), object.Height()));
}

QRectF TDesignSurface::WidgetRectOf(const TReportObject& object) const
{
    const QRectF r = PageRectOf(object).normalized();
    return QRectF(r.topLeft() * FZoom + QPointF(FMarginPx, FMarginPx), r.size() * FZoom);
}

QRectF TDesignSurface::CaptionRect(const TReportObject& band) const
{
    const QRectF r = PageRectOf(band);
    return QRectF(r.left(), r.top() - CaptionHeight, r.width(), CaptionHeight);
}

// Bands are searched from last to first, because later ones are painted on top. Bodies are tried
// before captions, so where a caption covers part of another band's body, the point belongs to the
// body.
TReportObject* TDesignSurface::BandAt(const QPointF& p) const
{
    const auto* page = FContext.CurrentPage();
    if (!page)
        return nullptr;
    const auto bands = TReportDocument::Bands(*page);
    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        if (PageRectOf(**it).contains(p))
            return *it;
    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        if (CaptionRect(**it).contains(p))
            return *it;
    return nullptr;
}

TReportObject* TDesignSurface::ObjectAt(const QPointF& p) const
{
    const auto* page = FContext.CurrentPage();
    if (!page)
        return nullptr;
    // Dividing by the zoom keeps the tolerance at 3 pixels on screen; at zoom 2 it is 1.5 page
    // units.
    const double slop = 3 / FZoom; // lines have no width to hit
    auto hits = [&](const TReportObject& view) {
        return PageRectOf(view).normalized().adjusted(-slop, -slop, slop, slop).contains(p);
    };
    const auto children = page->Objects();
    // Reverse painting order finds the topmost view first. A band is returned only when no view
    // was hit, by the fallback at the end.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->IsView() && hits(**it))
            return *it;
        if ((*it)->IsBand()) {
            const auto views = (*it)->Objects();
            for (auto v = views.rbegin(); v != views.rend(); ++v)
                if (hits(**v))
                    return *v;
        }
    }
    return BandAt(p);
}

double TDesignSurface::Snap(double value) const
{
    // Rounds to the nearest grid line: with a grid of 4, 13 becomes 12 and 15 becomes 16.
    return FSnap ? std::round(value / FGrid) * FGrid : value;
}

// Leaves out a view whose band is selected too. Its position is relative to the band, so it
// follows anyway and would otherwise move twice.
std::vector<TReportObject*> TDesignSurface::MovingSelection() const
{
    std::vector<TReportObject*> out;
    for (auto* o : FContext.Selection())
        if ((o->IsView() || o->IsBand()) && !FContext.IsSelected(o->Parent()))
            out.push_back(o);
    return out;
}

std::vector<QRectF> TDesignSurface::HandleRects(const QRectF& r) const
{
    // Clockwise from the top-left corner.
    const double h = HandleSize;
    // ResizeTo tells the edges apart by these indexes, so the order must not change: 0, 6 and 7
    // are on the left, 2, 3 and 4 on the right. For a rectangle from 0,0 to 100,40, handle 3 is
    // centred on 100,20.
    const QPointF points[] = {r.topLeft(), {r.center().x(), r.top()}, r.topRight(), {r.right(), r.center().y()},
                              r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
    std::vector<QRectF> rects;
    for (const auto& p : points)
        rects.emplace_back(p.x() - h / 2, p.y() - h / 2, h, h);
    return rects;
}

int TDesignSurface::HandleAt(const QPointF& w) const
{
    // Matches PaintSelection, which draws handles only when exactly one object is selected.
    if (FContext.Selection().size() != 1)
        return -1;
    const auto* o = FContext.Selection().front();
    if (!o->IsView() && !o->IsBand())
        return -1;
    const auto rects = HandleRects(WidgetRectOf(*o));
    for (int i = 0; i < int(rects.size()); ++i)
        if (rects[size_t(i)].adjusted(-2, -2, 2, 2).contains(w))
            return i;
    return -1;
}

// --- mouse and keys

void TDesignSurface::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = ToPage(event->position());
    // A waiting insert class takes the click before handles or objects are looked at, and no drag
    // starts.
    if (!FInsertClass.isEmpty()) {
        InsertAt(p);
        return;
    }
    FPressPage = p;
    // Handles come before objects, since they stick out over the edge and may lie on top of a
    // neighbour.
    FHandle = HandleAt(event->position());
    if (FHandle < 0) {
        auto* hit = ObjectAt(p);
        if (!hit) {
            if (!(event->modifiers() & Qt::ShiftModifier))
                FContext.Select({});
            FMode = TMode::Rubber;
            FRubberEnd = p;
            return;
        }
        if (event->modifiers() & Qt::ShiftModifier) {
            FContext.ToggleSelected(hit);
            FMode = TMode::None;
            return;
        }
        // An object that is already selected leaves the selection alone, so a group can be dragged
        // by any of its members.
        if (!FContext.IsSelected(hit))
            FContext.SelectOne(hit);
    }
    FMode = FHandle >= 0 ? TMode::Resize : TMode::Move;
    // A fresh key for each drag lets its many small commands merge with each other but not with
    // the drag before it.
    ++FDragKey;
    FStartRects.clear();
    // These rectangles stay fixed until release. MovingSelection is asked after the selection has
    // been settled above.
    for (auto* o : MovingSelection())
        FStartRects.insert(o, o->Bounds());
}

void TDesignSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = ToPage(event->position());
    switch (FMode) {
    case TMode::Move: DragTo(p); break;
    case TMode::Resize: ResizeTo(p); break;
    case TMode::Rubber: FRubberEnd = p; update(); break;
    case TMode::None: break;
    }
}

void TDesignSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (FMode == TMode::Rubber)
        FinishRubber();
    FMode = TMode::None;
    FStartRects.clear();
    update();
}

void TDesignSurface::DragTo(const QPointF& p)
{
    // The offset is measured from the press point and added to the start rectangle, not to the
    // last position, so snapping errors don't build up. With left 10, a grid of 4 and an offset of
    // 3, the object lands on 12.
    const QPointF delta = p - FPressPage;
    std::vector<TReportObject*> objects(FStartRects.keyBegin(), FStartRects.keyEnd());
    std::sort(objects.begin(), objects.end()); // a stable order for merging
    auto command = TSetPropertiesCommand::Record(DText("dsgMove"), objects, [&](TReportObject& o) {
        const QRectF start = FStartRects.value(&o);
        // Bands move only vertically.
        if (!o.IsBand())
            o.SetLeft(Snap(start.left() + delta.x()));
        o.SetTop(Snap(start.top() + delta.y()));
    }, FDragKey);
    if (command)
        FContext.Undo().push(command.release());
}

void TDesignSurface::ResizeTo(const QPointF& p)
{
    if (FStartRects.size() != 1)
        return;
    auto* object = FStartRects.begin().key();
    const QRectF start = FStartRects.begin().value();
    const QPointF delta = p - FPressPage;
    // For QRectF, right() is exactly left plus width, so r - l gives the width back without a
    // correction.
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    const bool left = FHandle == 0 || FHandle == 6 || FHandle == 7;
    const bool right = FHandle == 2 || FHandle == 3 || FHandle == 4;
    const bool top = FHandle == 0 || FHandle == 1 || FHandle == 2;
    const bool bottom = FHandle == 4 || FHandle == 5 || FHandle == 6;
    if (left) l = Snap(l + delta.x());
    if (right) r = Snap(r + delta.x());
    if (top) t = Snap(t + delta.y());
    if (bottom) b = Snap(b + delta.y());
    const bool isLine = object->ClassName() == QLatin1String("TfrxLineView");
    // Lines keep a zero side; everything else keeps a positive size.
    if (!isLine) {
        // The dragged edge stops one unit before the opposite one. With left 10 and right 50,
        // dragging the left edge by 60 gives 70, which is pulled back to 49, so the right edge
        // doesn't move.
        if (r - l < 1) { if (left) l = r - 1; else r = l + 1; }
        if (b - t < 1) { if (top) t = b - 1; else b = t + 1; }
    }
    auto command = TSetPropertiesCommand::Record(DText("dsgResize"), {object}, [&](TReportObject& o) {
        if (!o.IsBand()) {
            o.SetLeft(l);
            o.SetWidth(r - l);
        }
        o.SetTop(t);
        o.SetHeight(b - t);
    }, FDragKey);
    if (command)
        FContext.Undo().push(command.release());
}

void TDesignSurface::FinishRubber()
{
    const QRectF area = QRectF(FPressPage, FRubberEnd).normalized();
    // Only a drag under 2 units in both directions counts as a click; a long, thin area still
    // selects.
    if (area.width() < 2 && area.height() < 2)
        return;
    // Starts from the present selection, which the press cleared unless Shift was held, so Shift
    // adds to it.
    std::vector<TReportObject*> picked = FContext.Selection();
    const auto* page = FContext.CurrentPage();
    if (!page)
        return;
    for (auto* child : page->Objects()) {
        // A band is replaced by its views, so the rubber band picks views and not bands.
        std::vector<TReportObject*> views = child->IsBand() ? child->Objects() : std::vector{child};
        for (auto* v : views)
            if (v->IsView() && area.intersects(PageRectOf(*v).normalized().adjusted(-1, -1, 1, 1))
                && std::find(picked.begin(), picked.end(), v) == picked.end())
                picked.push_back(v);
    }
    FContext.Select(picked);
}

void TDesignSurface::keyPressEvent(QKeyEvent* event)
{
    const double step = FSnap ? FGrid : 1;
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: Nudge(-step, 0, resize); break;
    case Qt::Key_Right: Nudge(step, 0, resize); break;
    case Qt::Key_Up: Nudge(0, -step, resize); break;
    case Qt::Key_Down: Nudge(0, step, resize); break;
    case Qt::Key_Escape:
        SetInsertClass(QString());
        FContext.Select({});
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// Adds the step without snapping, so an object off the grid keeps its offset: left 10 with a step
// of 4 goes to 14. Repeated presses on the same objects share NudgeKey and merge into one undo
// step, while sizes stop at 1.
void TDesignSurface::Nudge(double dx, double dy, bool resize)
{
    auto objects = MovingSelection();
    if (objects.empty())
        return;
    auto command = TSetPropertiesCommand::Record(DText(resize ? "dsgResize" : "dsgMove"), objects, [&](TReportObject& o) {
        if (resize) {
            if (!o.IsBand())
                o.SetWidth(std::max(1.0, o.Width() + dx));
            o.SetHeight(std::max(1.0, o.Height() + dy));
        } else {
            if (!o.IsBand())
                o.SetLeft(o.Left() + dx);
            o.SetTop(o.Top() + dy);
        }
    }, NudgeKey);
    if (command)
        FContext.Undo().push(command.release());
}

void TDesignSurface::InsertAt(const QPointF& p)
{
    auto* page = FContext.CurrentPage();
    if (!page)
        return;
    TReportObject* parent = BandAt(p);
    QPointF origin = parent ? PageRectOf(*parent).topLeft() : ContentOrigin();
    if (!parent)
        parent = page;
    const QPointF local = p - origin;
    // A click on a caption lies above the band's body and gives a negative y, which becomes 0: the
    // view lands at the top of the band.
    auto view = NewView(FContext.Document(), FInsertClass, Snap(std::max(0.0, local.x())),
                        Snap(std::max(0.0, local.y())), CurrentDesignerSettings());
    if (PrepareInserted)
        PrepareInserted(*view);
    // The hook serves one insertion and is dropped before the push can notify anyone.
    PrepareInserted = nullptr;
    auto* command = new TInsertObjectCommand(DText("dsgInsert"), parent, parent->ChildCount(), std::move(view));
    // The stack owns the command from here. Insert commands have the default id and don't merge,
    // so the pointer still works for Object(), and redo() has already put the view into the tree
    // when it is selected.
    FContext.Undo().push(command);
    FContext.SelectOne(command->Object());
    SetInsertClass(QString());
    emit InsertDone();
}

// --- drops of dataset fields

void TDesignSurface::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted even when no band is under the cursor, as the drag may reach one later;
    // dragMoveEvent checks that at each step.
    if (event->mimeData()->hasFormat(QString::fromLatin1(FieldMimeType)))
        event->acceptProposedAction();
}

void TDesignSurface::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(FieldMimeType))
        && BandAt(ToPage(event->position())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDesignSurface::dropEvent(QDropEvent* event)
{
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(FieldMimeType)))
                                  .split(QLatin1Char('\n'));
    const QPointF p = ToPage(event->position());
    auto* band = BandAt(p);
    // Both checks come before parts is indexed and the band is dereferenced.
    if (parts.size() != 3 || !band) {
        event->ignore();
        return;
    }
    const QPointF local = p - PageRectOf(*band).topLeft();
    auto memo = NewFieldMemo(FContext.Document(), {parts[0], parts[1]}, parts[2], Snap(std::max(0.0, local.x())),
                             Snap(std::max(0.0, local.y())), CurrentDesignerSettings());
    auto* command = new TInsertObjectCommand(DText("dsgInsert"), band, band->ChildCount(), std::move(memo));
    FContext.Undo().push(command);
    FContext.SelectOne(command->Object());
    event->acceptProposedAction();
}

void TDesignSurface::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on a selected object keeps the whole group for the menu; one on empty ground
    // leaves the selection unchanged.
    if (auto* hit = ObjectAt(ToPage(event->pos())); hit && !FContext.IsSelected(hit))
        FContext.SelectOne(hit);
    emit ContextMenuRequested(event->globalPos());
}

// --- painting

void TDesignSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto& settings = CurrentDesignerSettings();
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, ReportColorToQColor(settings.GradientStart));
    background.setColorAt(1, ReportColorToQColor(settings.GradientEnd));
    painter.fillRect(rect(), background);
    if (!FContext.CurrentPage())
        return;
    painter.save();
    // Between save() and restore() the painter works in page units. The selection is drawn
    // afterwards in pixels, which is why PaintSelection uses WidgetRectOf.
    painter.translate(FMarginPx, FMarginPx);
    painter.scale(FZoom, FZoom);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    PaintPage(painter);
    painter.restore();
    PaintSelection(painter);
}

// Needs a current page, which paintEvent has checked. Children are painted in list order, and hit
// testing walks that order backwards.
void TDesignSurface::PaintPage(QPainter& painter)
{
    const auto& page = *FContext.CurrentPage();
    const auto g = PageGeometryOf(page);
    const QRectF paper(0, 0, g.PaperWidth, g.PaperHeight);
    painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(paper, Qt::white);
    const QRectF print(g.Left, g.Top, g.PrintWidth(), g.PaperHeight - g.Top - g.Bottom);
    // The grid is left out when its points would be under 4 pixels apart: a grid of 5 at zoom 0.5
    // gives 2.5 and draws nothing.
    if (FShowGrid && FGrid * FZoom >= 4) {
        // A pen width of 0 is cosmetic in Qt and stays one pixel wide at any zoom.
        painter.setPen(QPen(QColor(200, 200, 200), 0));
        for (double x = print.left(); x <= print.right(); x += FGrid)
            for (double y = print.top(); y <= print.bottom(); y += FGrid)
                painter.drawPoint(QPointF(x, y));
    }
    painter.setPen(QPen(QColor(160, 160, 160), 0, Qt::DashLine));
    painter.drawRect(print);
    for (auto* child : page.Objects()) {
        if (child->IsBand())
            PaintBand(painter, *child);
        else if (child->IsView() && child->Visible())
            PaintView(painter, *child, PageRectOf(*child).normalized());
    }
}

void TDesignSurface::PaintBand(QPainter& painter, const TReportObject& band)
{
    const QRectF r = PageRectOf(band);
    const QRectF caption = CaptionRect(band);
    const bool data = IsDataBandKind(band.BandKind());
    painter.fillRect(caption, data ? QColor(250, 220, 160) : QColor(200, 215, 235));
    painter.setPen(QPen(QColor(120, 120, 120), 0));
    painter.drawRect(caption);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    painter.setFont(f);
    painter.setPen(Qt::black);
    painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, CaptionOf(band));
    painter.fillRect(r, QColor(250, 250, 250));
    painter.setPen(QPen(QColor(150, 150, 150), 0, Qt::DotLine));
    painter.drawRect(r);
    const int columns = int(band.IntProperty(u"Columns", 1));
    const double columnWidth = band.RealProperty(u"ColumnWidth");
    if (columns > 1 && columnWidth > 0) {
        painter.setPen(QPen(QColor(220, 120, 120), 0, Qt::DashLine));
        const double gap = band.RealProperty(u"ColumnGap");
        for (int c = 1; c < columns; ++c) {
            // Puts the divider in the middle of the gap: with columns of 100 and a gap of 10, the
            // lines fall at 105 and 215 from the band's left edge.
            const double x = r.left() + c * (columnWidth + gap) - gap / 2;
            painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
    }
    // Views come last, so the band's fill and column lines don't cover them.
    for (auto* view : band.Objects())
        if (view->IsView())
            PaintView(painter, *view, PageRectOf(*view).normalized());
}

void TDesignSurface::PaintSelection(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (auto* o : FContext.Selection()) {
        if (!o->IsView() && !o->IsBand())
            continue;
        const QRectF r = WidgetRectOf(*o);
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        if (FContext.Selection().size() == 1) {
            painter.setPen(QPen(Qt::black, 1));
            for (const auto& h : HandleRects(r))
                painter.fillRect(h, QColor(0, 90, 200));
        }
    }
    if (FMode == TMode::Rubber) {
        // The corners are kept in page units and converted here; normalized() allows a drag up or
        // to the left.
        const QRectF area(ToWidget(FPressPage), ToWidget(FRubberEnd));
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DotLine));
        painter.drawRect(area.normalized());
    }
}
