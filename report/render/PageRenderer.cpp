/*
 * Paints the items of a prepared page in their stored order, so a later item covers an earlier
 * one. Render scales report units to device pixels, chooses a drawing routine by item kind and,
 * for kinds with a box, lays down fill, content and frame in that order. Plain text goes through a
 * cache of finished layouts and pictures through a cache of decoded images; both rely on the
 * report's Generation() to tell reports apart. Text with markup is laid out again at each draw.
 * Changes to the painter's transform, clip or hints are undone before the next item, but pen and
 * brush are simply set anew.
 */
#include "PageRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextDocument>
#include <QTextLayout>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Device geometry of an item: edges snapped to whole device pixels so that
// two items sharing an edge share the same pixels.
struct TDeviceBox {
    // R and B are exclusive: with L = 10 and R = 25 the box covers pixels 10 to 24, so the width
    // is R - L with no correction.
    int L, T, R, B;
    QRect Rect() const { return QRect(L, T, R - L, B - T); }
};

// The far edge is rounded from the sum, not built from a rounded width. At scale 1.5 an item with
// X = 1 and W = 3 ends at lround(6.0) = 6, just where a neighbour with X = 4 begins; a width
// rounded by itself (4.5 to 5) would end at 7 and overlap it.
TDeviceBox Snap(const TPreparedItem& item, double scale)
{
    return {int(std::lround(item.X * scale)), int(std::lround(item.Y * scale)),
            int(std::lround((item.X + item.W) * scale)), int(std::lround((item.Y + item.H) * scale))};
}

int PenPixels(float width, double scale)
{
    return std::max(1, int(std::lround(width * scale)));
}

// Double has no Qt pen style and falls to the solid default. DrawFrame builds double lines itself;
// plain lines and shapes with that style get one solid stroke.
Qt::PenStyle PenStyleOf(TFrameStyle style)
{
    switch (style) {
    case TFrameStyle::Dash: return Qt::DashLine;
    case TFrameStyle::Dot: return Qt::DotLine;
    case TFrameStyle::DashDot: return Qt::DashDotLine;
    case TFrameStyle::DashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// Sizes the font in pixels rather than points, so text grows by the same factor as the boxes: size
// 12 at scale 1.25 gives 15. Qt refuses a pixel size of 0, hence the minimum.
QFont FontOf(const TFontSpec& spec, double scale)
{
    QFont font(spec.Name);
    font.setPixelSize(std::max(1, int(std::lround(spec.Size * scale))));
    font.setBold(spec.Style & FontBold);
    font.setItalic(spec.Style & FontItalic);
    font.setUnderline(spec.Style & FontUnderline);
    font.setStrikeOut(spec.Style & FontStrikeOut);
    return font;
}

// Solid and double frames are filled rectangles, broken styles are pen strokes, and both cover the
// same bands. A band starts pw / 2 (whole division) before the edge: with pw = 3 and an edge at 10
// it covers pixels 9 to 11, so two items sharing the edge draw over the same pixels.
void DrawFrame(QPainter& p, const TDeviceBox& box, const TItemStyle& s, double scale)
{
    if (!s.FrameSides || qAlpha(s.FrameColor) == 0)
        return;
    const QColor color = QColor::fromRgba(s.FrameColor);
    const int pw = PenPixels(s.FrameWidth, scale);
    // A side is a band of pw pixels centred on its snapped edge.
    const int l = box.L - pw / 2, t = box.T - pw / 2, r = box.R - pw / 2, b = box.B - pw / 2;
    if (s.FrameStyle == TFrameStyle::Solid || s.FrameStyle == TFrameStyle::Double) {
        // Room for four sides in each of at most two calls of bands.
        QRect rects[8];
        int n = 0;
        // Each rectangle runs pw beyond the far band's start, so that corners are filled where two
        // sides meet. A positive inset moves all four sides inwards.
        auto bands = [&](int inset) {
            const int li = l + inset, ti = t + inset, ri = r - inset, bi = b - inset;
            // In a box too small for the inner frame the insets cross; that pass is skipped and
            // the outer frame stays.
            if (ri < li || bi < ti)
                return;
            if (s.FrameSides & FrameLeft) rects[n++] = QRect(li, ti, pw, bi - ti + pw);
            if (s.FrameSides & FrameRight) rects[n++] = QRect(ri, ti, pw, bi - ti + pw);
            if (s.FrameSides & FrameTop) rects[n++] = QRect(li, ti, ri - li + pw, pw);
            if (s.FrameSides & FrameBottom) rects[n++] = QRect(li, bi, ri - li + pw, pw);
        };
        bands(0);
        // Two pen widths in from the outer line leaves a gap exactly as wide as the line itself.
        if (s.FrameStyle == TFrameStyle::Double)
            bands(2 * pw);
        // One fill for all sides: a single path in PDF output.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRects(rects, n);
        return;
    }
    // Flat caps end the stroke at its end points, which already reach the outer corner; square
    // caps would stick out.
    QPen pen(color, pw, PenStyleOf(s.FrameStyle), Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt centres a stroke on its path, so the path lies half a pen width inside the band.
    const double h = pw / 2.0;
    if (s.FrameSides & FrameLeft) p.drawLine(QPointF(l + h, t), QPointF(l + h, b + pw));
    if (s.FrameSides & FrameRight) p.drawLine(QPointF(r + h, t), QPointF(r + h, b + pw));
    if (s.FrameSides & FrameTop) p.drawLine(QPointF(l, t + h), QPointF(r + pw, t + h));
    if (s.FrameSides & FrameBottom) p.drawLine(QPointF(l, b + h), QPointF(r + pw, b + h));
}

// Turns the painter so that the text's own box starts at the origin; answers
// that box. 90 is a quarter turn counter-clockwise: the text reads bottom to
// top, its "left" is the lower end and its "top" the left side.
QRectF Orient(QPainter& p, const QRectF& r, int rotation)
{
    // The caller must restore the transform afterwards. For 90 the origin goes to the bottom left
    // corner, so a local point (x, y) lands at (left + y, bottom - x): reading runs upwards and
    // lines stack to the right. Width and height swap for the quarter turns, and an angle not
    // listed counts as no rotation.
    switch (rotation) {
    case 90:
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
        return QRectF(0, 0, r.height(), r.width());
    case 180:
        p.translate(r.right(), r.bottom());
        p.rotate(180);
        return QRectF(0, 0, r.width(), r.height());
    case 270:
        p.translate(r.right(), r.top());
        p.rotate(90);
        return QRectF(0, 0, r.height(), r.width());
    default:
        p.translate(r.topLeft());
        return QRectF(0, 0, r.width(), r.height());
    }
}

// A cheap test that decides between the two text paths. A lone '<', as in "a < b", also counts as
// markup, while text with entities but no '<' is drawn literally.
bool LooksLikeHtml(const QString& text)
{
    return text.contains(QLatin1Char('<'));
}

} // namespace

// A laid-out plain text, kept for the next item with the same text, look and size.
struct TPageRenderer::TCachedLayout {
    // Lines are placed relative to the text box, never to the page, so one layout can be drawn at
    // many positions.
    QTextLayout Layout;
    // Holds the vertical alignment only; horizontal alignment is already in the line positions.
    QPointF Offset;
};

namespace {

// Lays the text out line by line and records where to draw it, without painting. Nothing is cut
// when the text is too tall: 40 pixels of text centred in a box of 30 get an offset of -5 and
// stick out equally at both ends.
void BuildLayout(TPageRenderer::TCachedLayout& out, QPaintDevice* device, const QSizeF& box, const QString& source,
                 const TItemStyle& s, const QFont& font)
{
    QString text = source;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // QTextLayout breaks at a line separator, not at '\n'. The "\r\n" pairs are reduced first so
    // that no stray '\r' remains in the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout& layout = out.Layout;
    layout.setText(text);
    // Binding the font to the device makes the measured widths match what that device will paint;
    // this is why the cache key includes the device.
    layout.setFont(QFont(font, device));
    QTextOption option;
    // With wrapping on, a word longer than the box is split inside the word instead of running out
    // of it.
    option.setWrapMode(s.WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Only justification is left to Qt. Right and centred lines are moved by hand below, and
    // aligning them here too would shift them twice.
    option.setAlignment(s.HAlign == TItemHAlign::Justify ? Qt::AlignJustify : Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the natural width and height are read, since it decides how
        // much text the line takes. In a box 100 wide, a line of 60 starts at 40 when right
        // aligned and at 20 when centred.
        line.setLineWidth(box.width());
        qreal x = 0;
        if (s.HAlign == TItemHAlign::Right)
            x = box.width() - line.naturalTextWidth();
        else if (s.HAlign == TItemHAlign::Center)
            x = (box.width() - line.naturalTextWidth()) / 2;
        line.setPosition(QPointF(x, height));
        height += line.height();
    }
    layout.endLayout();
    qreal y = 0;
    if (s.VAlign == TItemVAlign::Center)
        y = (box.height() - height) / 2;
    else if (s.VAlign == TItemVAlign::Bottom)
        y = box.height() - height;
    out.Offset = QPointF(0, y);
}

// Builds a QTextDocument for a single draw. It moves the painter and leaves it moved, so DrawText
// wraps the call in save and restore.
void DrawHtmlText(QPainter& p, const QRectF& box, const QString& source, const TItemStyle& s, const QFont& font)
{
    QString html = source;
    // HTML treats a line break in the source as a space, so breaks become tags. The pair goes
    // first, otherwise its '\r' would be left behind.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    QTextDocument doc;
    // Set before any layout happens, so that text is measured with the device's resolution.
    doc.documentLayout()->setPaintDevice(p.device());
    // The default margin would push the text away from the box edges, unlike plain text.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(s.WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    switch (s.HAlign) {
    case TItemHAlign::Right: option.setAlignment(Qt::AlignRight); break;
    case TItemHAlign::Center: option.setAlignment(Qt::AlignHCenter); break;
    case TItemHAlign::Justify: option.setAlignment(Qt::AlignJustify); break;
    default: option.setAlignment(Qt::AlignLeft); break;
    }
    doc.setDefaultTextOption(option);
    doc.setHtml(html);
    // Wrapping depends on the width, so it has to be known before the height is read for vertical
    // alignment.
    doc.setTextWidth(box.width());
    const qreal height = doc.size().height();
    qreal y = 0;
    if (s.VAlign == TItemVAlign::Center)
        y = (box.height() - height) / 2;
    else if (s.VAlign == TItemVAlign::Bottom)
        y = box.height() - height;
    p.translate(box.topLeft() + QPointF(0, y));
    QAbstractTextDocumentLayout::PaintContext context;
    // This is the colour for text whose markup sets none.
    context.palette.setColor(QPalette::Text, QColor::fromRgba(s.TextColor));
    doc.documentLayout()->draw(&p, context);
}

// A fully transparent frame colour means no line at all; DrawShape then also drops its inset.
QPen PenOf(const TItemStyle& s, double scale)
{
    if (qAlpha(s.FrameColor) == 0)
        return Qt::NoPen;
    return QPen(QColor::fromRgba(s.FrameColor), PenPixels(s.FrameWidth, scale), PenStyleOf(s.FrameStyle));
}

QBrush BrushOf(const TItemStyle& s)
{
    return qAlpha(s.FillColor) ? QBrush(QColor::fromRgba(s.FillColor)) : QBrush(Qt::NoBrush);
}

// Uses the unsnapped position; W and H are the offsets from the first end to the second.
void DrawLine(QPainter& p, const TPreparedItem& item, const TItemStyle& s, double scale)
{
    p.save();
    // Only slanted lines are smoothed. A horizontal or vertical one would blur over two pixel
    // rows.
    p.setRenderHint(QPainter::Antialiasing, item.W != 0 && item.H != 0);
    p.setPen(PenOf(s, scale));
    p.drawLine(QPointF(item.X * scale, item.Y * scale), QPointF((item.X + item.W) * scale, (item.Y + item.H) * scale));
    p.restore();
}

void DrawShape(QPainter& p, const TPreparedItem& item, const TItemStyle& s, double scale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen = PenOf(s, scale);
    p.setPen(pen);
    p.setBrush(BrushOf(s));
    // Half of the stroke falls outside its path, so the outline moves in by that half and stays
    // within the item: a pen of 4 pixels gives an inset of 2.
    const double inset = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    const QRectF r = QRectF(item.X * scale, item.Y * scale, item.W * scale, item.H * scale)
                         .adjusted(inset, inset, -inset, -inset);
    switch (s.Shape) {
    case TShapeKind::Rectangle: p.drawRect(r); break;
    case TShapeKind::RoundRectangle: p.drawRoundedRect(r, s.Curve * scale, s.Curve * scale); break;
    case TShapeKind::Ellipse: p.drawEllipse(r); break;
    case TShapeKind::Triangle: {
        const QPointF pts[] = {{r.center().x(), r.top()}, r.bottomRight(), r.bottomLeft()};
        p.drawPolygon(pts, 3);
        break;
    }
    case TShapeKind::Diamond: {
        const QPointF pts[] = {{r.center().x(), r.top()},
                               {r.right(), r.center().y()},
                               {r.center().x(), r.bottom()},
                               {r.left(), r.center().y()}};
        p.drawPolygon(pts, 4);
        break;
    }
    case TShapeKind::DiagonalDown: p.drawLine(r.topLeft(), r.bottomRight()); break;
    case TShapeKind::DiagonalUp: p.drawLine(r.bottomLeft(), r.topRight()); break;
    }
    p.restore();
}

void DrawGradient(QPainter& p, const QRect& r, const TItemStyle& s)
{
    // A fill colour of exactly zero starts the gradient from black rather than from transparent.
    const QColor a = QColor::fromRgba(s.FillColor ? s.FillColor : 0xFF000000u);
    const QColor b = QColor::fromRgba(s.EndColor);
    QBrush brush;
    switch (s.Gradient) {
    case TGradientStyle::Horizontal: {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        brush = g;
        break;
    }
    case TGradientStyle::Vertical: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        brush = g;
        break;
    }
    // The colour changes from top to bottom, with the fill colour at both edges and EndColor
    // halfway; VertCenter does the same from left to right.
    case TGradientStyle::HorizCenter: {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, a);
        g.setColorAt(0.5, b);
        g.setColorAt(1, a);
        brush = g;
        break;
    }
    case TGradientStyle::VertCenter: {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, a);
        g.setColorAt(0.5, b);
        g.setColorAt(1, a);
        brush = g;
        break;
    }
    case TGradientStyle::Elliptic:
    case TGradientStyle::Rectangle: {
        // Half the diagonal makes the fill colour arrive exactly at the corners: a 60 by 80 box
        // has a radius of 50. Both styles are drawn as circles.
        QRadialGradient g(QRectF(r).center(), std::hypot(r.width(), r.height()) / 2);
        g.setColorAt(0, b);
        g.setColorAt(1, a);
        brush = g;
        break;
    }
    }
    p.fillRect(r, brush);
}

// Unstretched pictures take one device pixel per image pixel, whatever the page scale. Stretched
// ones fill the box, or fit inside it when the aspect is kept, and sit at the top left unless
// Center is set.
void DrawPicture(QPainter& p, const QRect& r, const QImage& image, const TItemStyle& s)
{
    if (image.isNull() || r.isEmpty())
        return;
    QRectF target(r);
    if (!s.Stretch) {
        target.setSize(image.size());
        if (s.Center)
            target.moveCenter(QRectF(r).center());
    } else if (s.KeepAspect) {
        // A 200 by 100 image in a 100 by 100 box becomes 100 by 50, and centring then leaves 25
        // pixels above and below.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(r.size()), Qt::KeepAspectRatio);
        target.setSize(size);
        if (s.Center)
            target.moveCenter(QRectF(r).center());
    }
    p.save();
    // Cuts off an unstretched image larger than its box, while intersecting keeps a clip that was
    // already set.
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, image);
    p.restore();
}

// The symbol comes from libzint's own allocator, so it must go back through libzint on each way
// out of DrawBarcode.
struct TZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Lets libzint encode the text into vector shapes measured in its own units, then scales those
// shapes to the box. An empty text draws nothing.
void DrawBarcode(QPainter& p, const QRectF& r, const QString& text, const TItemStyle& s, bool twoD, double scale)
{
    std::unique_ptr<zint_symbol, TZintDeleter> symbol(ZBarcode_Create());
    if (!symbol || text.isEmpty())
        return;
    // Type 0, which BarcodeTypeFromName gives for an unknown name, selects a default by item kind.
    symbol->symbology = s.BarcodeType ? s.BarcodeType : (twoD ? BARCODE_QRCODE : BARCODE_CODE128);
    symbol->show_hrt = s.ShowText && !twoD ? 1 : 0;
    symbol->input_mode = UNICODE_MODE;
    const QByteArray data = text.toUtf8();
    // The symbol's options must be set before this call. The last argument asks for no rotation,
    // because Orient turns the painter instead.
    const int error = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()), 0);
    const zint_vector* v = symbol->vector;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QRectF box = Orient(p, r, s.Rotation);
    // Codes below ZINT_ERROR are warnings, and the symbol is still drawn.
    if (error >= ZINT_ERROR || !v || v->width <= 0 || v->height <= 0) {
        // Data the symbology cannot encode: a crossed box, as a visible hint.
        p.setPen(QPen(Qt::red, std::max(1.0, scale)));
        p.drawRect(box);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.topRight());
        p.restore();
        return;
    }
    double sx = box.width() / v->width, sy = box.height() / v->height;
    double ox = 0, oy = 0;
    // Linear codes stretch freely in both directions, but the modules of a 2D code must stay
    // square. A symbol of 50 by 50 in a box of 200 by 100 takes the smaller factor, 2, and is
    // centred with ox = 50.
    if (twoD) {
        sx = sy = std::min(sx, sy);
        ox = (box.width() - v->width * sx) / 2;
        oy = (box.height() - v->height * sy) / 2;
    }
    const QColor ink = QColor::fromRgba(qAlpha(s.TextColor) ? s.TextColor : 0xFF000000u);
    p.setPen(Qt::NoPen);
    for (const zint_vector_rect* rect = v->rectangles; rect; rect = rect->next) {
        const QColor color = rect->colour == 8 ? QColor(Qt::white) : ink;
        p.fillRect(QRectF(ox + rect->x * sx, oy + rect->y * sy, rect->width * sx, rect->height * sy), color);
    }
    // Bars and squares were drawn with hard edges; hexagons and circles need smoothing.
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const zint_vector_hexagon* hex = v->hexagons; hex; hex = hex->next) {
        QPolygonF poly;
        const double radius = hex->diameter / 2;
        for (int k = 0; k < 6; ++k) {
            // Corners lie 60 degrees apart starting at 30, so an unrotated hexagon has a corner
            // straight up and one straight down.
            const double a = (60.0 * k + 30.0 + hex->rotation) * M_PI / 180.0;
            poly << QPointF(ox + (hex->x + radius * std::cos(a)) * sx, oy + (hex->y + radius * std::sin(a)) * sy);
        }
        p.setBrush(ink);
        p.drawPolygon(poly);
    }
    for (const zint_vector_circle* c = v->circles; c; c = c->next) {
        const QColor color = c->colour ? QColor(Qt::white) : ink;
        const QPointF centre(ox + c->x * sx, oy + c->y * sy);
        const double rx = c->diameter / 2 * sx, ry = c->diameter / 2 * sy;
        // A circle with a line width is a ring and is stroked; without one it is a filled disc.
        if (c->width > 0) {
            p.setPen(QPen(color, c->width * sx));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        }
        p.drawEllipse(centre, rx, ry);
    }
    p.setPen(ink);
    for (const zint_vector_string* str = v->strings; str; str = str->next) {
        // Only the family comes from the item; the size follows the symbol's own scaling, so the
        // caption keeps its proportion to the bars.
        QFont font(s.Font.Name);
        font.setPixelSize(std::max(1, int(std::lround(str->fsize * sy))));
        p.setFont(font);
        const QString label = QString::fromUtf8(reinterpret_cast<const char*>(str->text), str->length);
        const double width = QFontMetricsF(font, p.device()).horizontalAdvance(label);
        double x = ox + str->x * sx;
        // Alignment 0 centres the caption on x and 2 ends it there; other values start at x.
        if (str->halign == 0)
            x -= width / 2;
        else if (str->halign == 2)
            x -= width;
        p.drawText(QPointF(x, oy + str->y * sy), label);
    }
    p.restore();
}

} // namespace

void TPageRenderer::DrawText(QPainter& p, const QRect& r, const TPreparedReport& report, const TPreparedItem& item,
                             double scale, bool html)
{
    const QString& text = report.Text(item);
    const TItemStyle& s = report.Style(item);
    if (text.isEmpty() || qAlpha(s.TextColor) == 0)
        return;
    // Orient turns the painter, so the transform is kept here and put back at the end for both
    // text paths.
    const QTransform base = p.transform();
    QRectF box = Orient(p, QRectF(r), s.Rotation);
    // The gaps are taken off after turning, so GapX lies along the reading direction even in
    // rotated text.
    box.adjust(s.GapX * scale, s.GapY * scale, -s.GapX * scale, -s.GapY * scale);
    if (html && s.AllowHTML && LooksLikeHtml(text)) {
        p.save();
        DrawHtmlText(p, box, text, s, FontOf(s.Font, scale));
        p.restore();
    } else {
        // Holds what the layout depends on. Gaps, rotation and font come with the style and scale,
        // so the outer size is enough; the position is left out so that repeated texts share a
        // layout.
        const TLayoutKey key{report.Generation(), p.device(), item.Text, item.Style, r.width(), r.height(), scale};
        auto it = FLayouts.find(key);
        if (it == FLayouts.end()) {
            // The whole cache is dropped once it passes 4096 entries, which bounds it when
            // changing zoom levels keep adding new keys.
            if (FLayouts.size() > 4096)
                FLayouts.clear();
            auto layout = std::make_shared<TCachedLayout>();
            BuildLayout(*layout, p.device(), box.size(), text, s, FontOf(s.Font, scale));
            it = FLayouts.insert(key, std::move(layout));
        }
        p.setPen(QColor::fromRgba(s.TextColor));
        it.value()->Layout.draw(&p, box.topLeft() + it.value()->Offset);
    }
    p.setTransform(base);
}

// Matches loosely spelled names: "bcCode_39 Extended" is lowered, loses its space, then "bc", then
// the underscore, and is found as "code39extended".
int BarcodeTypeFromName(const QString& name)
{
    // Several names share a symbology: EAN-8 and EAN-13 are both BARCODE_EANX, where libzint tells
    // them apart by the number of digits.
    static const QHash<QString, int> types = {
        {QStringLiteral("code128"), BARCODE_CODE128}, {QStringLiteral("code128a"), BARCODE_CODE128},
        {QStringLiteral("code128b"), BARCODE_CODE128B}, {QStringLiteral("code128c"), BARCODE_CODE128},
        {QStringLiteral("code39"), BARCODE_CODE39},   {QStringLiteral("code39extended"), BARCODE_EXCODE39},
        {QStringLiteral("code93"), BARCODE_CODE93},   {QStringLiteral("code11"), BARCODE_CODE11},
        {QStringLiteral("codabar"), BARCODE_CODABAR}, {QStringLiteral("ean8"), BARCODE_EANX},
        {QStringLiteral("ean13"), BARCODE_EANX},      {QStringLiteral("ean128"), BARCODE_GS1_128},
        {QStringLiteral("upca"), BARCODE_UPCA},       {QStringLiteral("upce"), BARCODE_UPCE},
        {QStringLiteral("2_5interleaved"), BARCODE_C25INTER}, {QStringLiteral("2_5industrial"), BARCODE_C25IND},
        {QStringLiteral("2_5matrix"), BARCODE_C25MATRIX}, {QStringLiteral("msi"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("plessey"), BARCODE_PLESSEY}, {QStringLiteral("postnet"), BARCODE_POSTNET},
        {QStringLiteral("itf14"), BARCODE_ITF14},     {QStringLiteral("qrcode"), BARCODE_QRCODE},
        {QStringLiteral("qr"), BARCODE_QRCODE},       {QStringLiteral("datamatrix"), BARCODE_DATAMATRIX},
        {QStringLiteral("pdf417"), BARCODE_PDF417},   {QStringLiteral("aztec"), BARCODE_AZTEC},
        {QStringLiteral("maxicode"), BARCODE_MAXICODE},
    };
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    // Has to precede the "code_" test, which looks only at the start of the name. Underscores
    // elsewhere stay, as in "2_5matrix".
    if (key.startsWith(QLatin1String("bc")))
        key.remove(0, 2);
    if (key.startsWith(QLatin1String("code_")))
        key.replace(QLatin1String("code_"), QLatin1String("code"));
    return types.value(key, 0);
}

// Keeps the images of one report at a time. The reference points into the hash, so use it before
// the next call, which may insert or clear. Data that cannot be decoded is cached as a null image,
// which DrawPicture skips.
const QImage& TPageRenderer::Image(const TPreparedReport& report, int picture)
{
    if (FImagesOf != report.Generation()) {
        FImages.clear();
        FImagesOf = report.Generation();
    }
    auto it = FImages.find(picture);
    if (it == FImages.end())
        it = FImages.insert(picture, QImage::fromData(report.Picture(picture)));
    return it.value();
}

void TPageRenderer::Render(QPainter& p, const TPreparedReport& report, int page, double scale,
                           const TRenderOptions& options)
{
    const TPreparedPage& pg = report.Page(page);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (options.DrawBackground && qAlpha(pg.Setup.Background)) {
        const QSizeF size = pg.SizeUnits() * scale;
        p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(pg.Setup.Background));
    }
    const auto items = report.Items(page);
    for (size_t i = 0; i < items.size(); ++i) {
        const TPreparedItem& item = items[i];
        // Skipped items still count in i, so HighlightItem remains an index into the full page.
        if (options.DataOnly && (item.Flags & ifDecoration))
            continue;
        const TItemStyle& s = report.Style(item);
        // Lines and shapes ignore this box when drawn and use exact coordinates; for them it
        // serves only the highlight.
        const TDeviceBox box = Snap(item, scale);
        switch (item.Kind) {
        case TItemKind::Text:
            if (qAlpha(s.FillColor))
                p.fillRect(box.Rect(), QColor::fromRgba(s.FillColor));
            DrawText(p, box.Rect(), report, item, scale, options.HtmlTags);
            DrawFrame(p, box, s, scale);
            break;
        case TItemKind::Line:
            DrawLine(p, item, s, scale);
            break;
        case TItemKind::Shape:
            DrawShape(p, item, s, scale);
            break;
        case TItemKind::Picture:
            if (qAlpha(s.FillColor))
                p.fillRect(box.Rect(), QColor::fromRgba(s.FillColor));
            // A negative index means that the item has no picture; its fill and frame are still
            // drawn.
            if (item.Picture >= 0)
                DrawPicture(p, box.Rect(), Image(report, item.Picture), s);
            DrawFrame(p, box, s, scale);
            break;
        case TItemKind::Barcode:
        case TItemKind::Barcode2D:
            if (qAlpha(s.FillColor))
                p.fillRect(box.Rect(), QColor::fromRgba(s.FillColor));
            DrawBarcode(p, QRectF(box.Rect()), report.Text(item), s, item.Kind == TItemKind::Barcode2D, scale);
            DrawFrame(p, box, s, scale);
            break;
        case TItemKind::Gradient:
            DrawGradient(p, box.Rect(), s);
            DrawFrame(p, box, s, scale);
            break;
        }
        // Painted after the item so that the translucent colour lies on top; the default of -1
        // matches nothing.
        if (int(i) == options.HighlightItem)
            p.fillRect(box.Rect(), QColor::fromRgba(options.HighlightColor));
    }
    p.restore();
}
