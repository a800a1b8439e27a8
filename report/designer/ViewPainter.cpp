/*
 * Draws report objects on a QPainter within a given rectangle, and converts pictures between their
 * stored hex text and images. PaintView is the entry point: it picks a routine by the object's
 * class name and falls back to a crossed placeholder for classes it doesn't know. The routines
 * leave their pen and font set on the painter; PaintMemo alone saves and restores, and only around
 * its text. PictureOf and EncodePicturePropData share one byte layout, so a change to either needs
 * the matching change in the other.
 */
#include "ViewPainter.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QtEndian>

#include <cmath>

QFont QFontOf(const TReportFont& font)
{
    QFont f(font.Name);
    // Qt rejects pixel sizes of zero or less, hence the minimum of 1.
    f.setPixelSize(std::max(1, font.PixelSize()));
    f.setBold(font.Bold());
    f.setItalic(font.Italic());
    f.setUnderline(font.Underline());
    f.setStrikeOut(font.StrikeOut());
    return f;
}

void PaintFrame(QPainter& painter, const TReportFrame& frame, const QRectF& r)
{
    // Typ 0 means no side is drawn.
    if (frame.Typ == 0)
        return;
    // A pen of width 0 is drawn by Qt one device pixel wide at any zoom; the floor of 0.5 keeps
    // thin frames scaling with the page. A style not matched below stays solid.
    QPen pen(ReportColorToQColor(frame.Color), std::max(0.5, frame.Width));
    if (frame.Style == QLatin1String("fsDash"))
        pen.setStyle(Qt::DashLine);
    else if (frame.Style == QLatin1String("fsDot"))
        pen.setStyle(Qt::DotLine);
    else if (frame.Style == QLatin1String("fsDashDot"))
        pen.setStyle(Qt::DashDotLine);
    else if (frame.Style == QLatin1String("fsDashDotDot"))
        pen.setStyle(Qt::DashDotDotLine);
    painter.setPen(pen);
    if (frame.Left())
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.Right())
        painter.drawLine(r.topRight(), r.bottomRight());
    if (frame.Top())
        painter.drawLine(r.topLeft(), r.topRight());
    if (frame.Bottom())
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

namespace {

// Combines one horizontal and one vertical Qt flag, ready for drawText.
int AlignmentOf(const TReportObject& view)
{
    int flags = 0;
    switch (view.HAlign()) {
    case THAlign::Left: flags |= Qt::AlignLeft; break;
    case THAlign::Right: flags |= Qt::AlignRight; break;
    case THAlign::Center: flags |= Qt::AlignHCenter; break;
    case THAlign::Block: flags |= Qt::AlignJustify; break;
    }
    switch (view.VAlign()) {
    case TVAlign::Top: flags |= Qt::AlignTop; break;
    case TVAlign::Bottom: flags |= Qt::AlignBottom; break;
    case TVAlign::Center: flags |= Qt::AlignVCenter; break;
    }
    return flags;
}

void PaintMemo(QPainter& painter, const TReportObject& memo, const QRectF& rect)
{
    // An explicit fill colour comes first, with the object's own colour as the fallback. clNone
    // leaves the background unpainted, so what lies beneath shows through.
    const TReportColor fill = memo.ColorProperty(u"Fill.BackColor", memo.Color());
    if (fill != clNone)
        painter.fillRect(rect, ReportColorToQColor(fill));
    const TReportFont font = memo.EffectiveFont();
    painter.setFont(QFontOf(font));
    painter.setPen(ReportColorToQColor(font.Color));
    const int rotation = memo.Rotation();
    // Word wrap is on unless the property says otherwise.
    const int flags = AlignmentOf(memo) | (memo.BoolProperty(u"WordWrap", true) ? Qt::TextWordWrap : 0);
    const QString text = memo.Text();
    painter.save();
    // Set before any rotation, so the clip follows the upright rectangle. The margin of 1 leaves
    // room for glyph edges.
    painter.setClipRect(rect.adjusted(-1, -1, 1, 1));
    if (rotation % 360 != 0) {
        // Rotated text runs along the rectangle's other side.
        painter.translate(rect.center());
        // QPainter turns clockwise for positive angles, so the sign is flipped to make the stored
        // angle run counterclockwise.
        painter.rotate(-rotation);
        // Centred on the origin, which now lies in the middle of the memo, with width and height
        // swapped. A memo of 100 by 20 at 90 degrees gets a text box from (-10, -50), 20 wide and
        // 100 high, which covers the memo once turned.
        QRectF r(-rect.height() / 2, -rect.width() / 2, rect.height(), rect.width());
        // Half a turn keeps the text along the original side, so the sides aren't swapped.
        if (rotation % 180 == 0)
            r = QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
        painter.drawText(r.adjusted(2, 1, -2, -1), flags, text);
    } else {
        painter.drawText(rect.adjusted(2, 1, -2, -1), flags, text);
    }
    // Drops the clip and the rotation before the frame is drawn; otherwise the frame would be
    // turned with the text and its outer edges cut.
    painter.restore();
    PaintFrame(painter, memo.Frame(), rect);
}

void PaintShape(QPainter& painter, const TReportObject& shape, const QRectF& r)
{
    const TReportColor fill = shape.ColorProperty(u"Fill.BackColor", shape.Color());
    painter.setBrush(fill == clNone ? QBrush(Qt::NoBrush) : QBrush(ReportColorToQColor(fill)));
    const TReportFrame frame = shape.Frame();
    painter.setPen(QPen(ReportColorToQColor(frame.Color), std::max(0.5, frame.Width)));
    // A missing kind means a rectangle, and so does an unknown one, through the last branch.
    const QString kind = shape.Property(u"Shape", QStringLiteral("skRectangle"));
    if (kind == QLatin1String("skEllipse"))
        painter.drawEllipse(r);
    else if (kind == QLatin1String("skRoundRectangle"))
        painter.drawRoundedRect(r, std::min(r.width(), r.height()) / 8, std::min(r.width(), r.height()) / 8);
    else if (kind == QLatin1String("skTriangle"))
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
    else if (kind == QLatin1String("skDiamond"))
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                       QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
    else if (kind == QLatin1String("skDiagonal1"))
        painter.drawLine(r.bottomLeft(), r.topRight());
    else if (kind == QLatin1String("skDiagonal2"))
        painter.drawLine(r.topLeft(), r.bottomRight());
    else
        painter.drawRect(r);
    // The brush would otherwise stay on the painter and fill the next outline drawn, such as a
    // placeholder's.
    painter.setBrush(Qt::NoBrush);
}

// Stands for objects that can't be shown: a dashed box with both diagonals and a centred label,
// which is the object's name for a picture and the class name for an unknown class.
void PaintPlaceholder(QPainter& painter, const QRectF& r, const QString& label)
{
    painter.setPen(QPen(QColor(128, 128, 128), 0.5, Qt::DashLine));
    painter.drawRect(r);
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.topRight());
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    painter.setFont(f);
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(r, Qt::AlignCenter, label);
}

void PaintBarcode(QPainter& painter, const TReportObject& code, const QRectF& r, bool twoD)
{
    painter.fillRect(r, Qt::white);
    // A stand-in pattern: the real symbol is drawn when the report is prepared.
    const QByteArray seed = code.Property(u"Text").toUtf8();
    if (twoD) {
        const int cells = 21;
        // Cells are square and sized by the shorter side, starting at the top left: 105 by 84
        // gives cells of 4, and the rest of the width stays white.
        const double side = std::min(r.width(), r.height()) / cells;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x) {
                // The text's bytes shift the pattern, so different texts usually look different.
                // With no text, cells 0 and 3 of the top row are black (0 and 21 divide by 3);
                // with "A", byte 65, cell 1 is black instead (7 + 65 = 72). The empty check avoids
                // a modulo by zero.
                const int bit = (x * 7 + y * 13 + (seed.isEmpty() ? 0 : seed[(x + y) % seed.size()])) % 3;
                if (bit == 0)
                    painter.fillRect(QRectF(r.left() + x * side, r.top() + y * side, side, side), Qt::black);
            }
        return;
    }
    // Height kept free below the bars for the readable text; 0 lets the bars fill the rectangle.
    const double textHeight = code.BoolProperty(u"ShowText", true) ? 12 : 0;
    double x = r.left();
    int i = 0;
    while (x < r.right()) {
        const double w = 1 + ((i * 5 + (seed.isEmpty() ? 0 : seed[i % seed.size()])) % 3);
        // Even steps are bars and odd ones gaps. The last bar is trimmed at the right edge.
        if (i % 2 == 0)
            painter.fillRect(QRectF(x, r.top(), std::min(w, r.right() - x), r.height() - textHeight), Qt::black);
        x += w;
        ++i;
    }
    if (textHeight > 0) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(10);
        painter.setFont(f);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(r.left(), r.bottom() - textHeight, r.width(), textHeight), Qt::AlignCenter,
                         QString::fromUtf8(seed));
    }
}

void PaintGradient(QPainter& painter, const TReportObject& view, const QRectF& r)
{
    const bool vertical = view.Property(u"Style") == QLatin1String("gsVertical");
    // The colours run from top to bottom for gsVertical and from left to right for any other
    // style.
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, ReportColorToQColor(view.ColorProperty(u"BeginColor", clWhite)));
    g.setColorAt(1, ReportColorToQColor(view.ColorProperty(u"EndColor", clBlack)));
    painter.fillRect(r, g);
    PaintFrame(painter, view.Frame(), r);
}

} // namespace

void PaintView(QPainter& painter, const TReportObject& view, const QRectF& rect)
{
    const QString& cls = view.ClassName();
    // These text classes are drawn alike, from their Text property. Rich text therefore appears
    // without its own formatting.
    if (cls == QLatin1String("TfrxMemoView") || cls == QLatin1String("TfrxSysMemoView")
        || cls == QLatin1String("TfrxDMPMemoView") || cls == QLatin1String("TfrxRichView")) {
        PaintMemo(painter, view, rect);
    } else if (cls == QLatin1String("TfrxLineView") || cls == QLatin1String("TfrxDMPLineView")) {
        const TReportFrame frame = view.Frame();
        painter.setPen(QPen(ReportColorToQColor(frame.Color), std::max(0.5, frame.Width)));
        // The line is the rectangle's diagonal, so a height of 0 gives a horizontal line and a
        // width of 0 a vertical one.
        painter.drawLine(rect.topLeft(), rect.bottomRight());
    } else if (cls == QLatin1String("TfrxShapeView")) {
        PaintShape(painter, view, rect);
    } else if (cls == QLatin1String("TfrxPictureView")) {
        const QImage image = PictureOf(view);
        if (image.isNull())
            PaintPlaceholder(painter, rect, view.Name());
        else
            painter.drawImage(rect, image);
        // Drawn for an empty picture as well, over the placeholder.
        PaintFrame(painter, view.Frame(), rect);
    } else if (cls == QLatin1String("TfrxBarCodeView")) {
        PaintBarcode(painter, view, rect, false);
    } else if (cls == QLatin1String("TfrxBarcode2DView")) {
        PaintBarcode(painter, view, rect, true);
    } else if (cls == QLatin1String("TfrxGradientView")) {
        PaintGradient(painter, view, rect);
    } else {
        PaintPlaceholder(painter, rect, view.ClassName());
    }
}

// Picture.PropData is a binary property stream: the property "Data" of type
// binary, whose bytes are the graphic's class name and then its file.
QImage PictureOf(const TReportObject& picture)
{
    const QByteArray data = QByteArray::fromHex(picture.Property(u"Picture.PropData").toLatin1());
    // The header alone takes 10 bytes: name length, the four letters of "Data", type and a 4-byte
    // length. An absent or empty property ends here with a null image.
    if (data.size() < 10)
        return {};
    int pos = 0;
    const int nameLen = quint8(data[pos++]);
    // The 5 covers the type byte and the length field, so the reads below stay within the data.
    if (pos + nameLen + 5 > data.size() || data.mid(pos, nameLen) != "Data")
        return {};
    pos += nameLen;
    if (quint8(data[pos++]) != 0x0A)
        return {};
    // Read unsigned into 64 bits, so a huge stored length can't turn negative and slip past the
    // size check.
    const qint64 length = qFromLittleEndian<quint32>(data.constData() + pos);
    pos += 4;
    // At least one byte is needed, because blob[0] is read next.
    if (pos + length > data.size() || length < 1)
        return {};
    QByteArray blob = data.mid(pos, int(length));
    const int classLen = quint8(blob[0]);
    const QByteArray graphicClass = blob.mid(1, classLen);
    // mid returns an empty array when the class length reaches past the end, and that too ends as
    // a null image.
    blob = blob.mid(1 + classLen);
    // A bitmap has a 4-byte size before its file, which has to be skipped for the image reader to
    // recognise the data.
    if (graphicClass == "TBitmap" && blob.size() > 4)
        blob = blob.mid(4);
    // The format is detected from the bytes themselves; the class name matters only for the bitmap
    // prefix.
    return QImage::fromData(blob);
}

QString EncodePicturePropData(const QByteArray& fileBytes)
{
    QBuffer probe;
    probe.setData(fileBytes);
    probe.open(QIODevice::ReadOnly);
    // Judged by content, not by a file name. It is empty for unrecognised data, which then takes
    // the conversion branch.
    const QByteArray format = QImageReader::imageFormat(&probe).toLower();
    QByteArray graphicClass = "TPngImage";
    QByteArray payload = fileBytes;
    if (format == "jpeg" || format == "jpg") {
        graphicClass = "TJPEGImage";
    } else if (format == "bmp") {
        graphicClass = "TBitmap";
        QByteArray size(4, '\0');
        // The size prefix that PictureOf skips for TBitmap.
        qToLittleEndian<quint32>(quint32(fileBytes.size()), size.data());
        payload = size + fileBytes;
    } else if (format != "png") {
        // Anything else is stored as PNG, which every reader takes.
        QImage image = QImage::fromData(fileBytes);
        QBuffer buffer(&payload);
        // The image is already decoded, and payload is a separate copy, so clearing it doesn't
        // touch fileBytes. If decoding failed, payload stays empty and PictureOf later returns a
        // null image.
        payload.clear();
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QByteArray blob;
    // Each name is preceded by its length in one byte, so class names must stay short.
    blob.append(char(graphicClass.size())).append(graphicClass).append(payload);
    QByteArray out;
    out.append(char(4)).append("Data").append(char(0x0A));
    QByteArray length(4, '\0');
    // Counts the class name and its length byte as well as the file. A PNG of 100 bytes gives 1 +
    // 9 + 100 = 110; with the 10 header bytes and the closing zero, the result is 121 bytes, or
    // 242 hex digits.
    qToLittleEndian<quint32>(quint32(blob.size()), length.data());
    out.append(length).append(blob).append(char(0));
    return QString::fromLatin1(out.toHex().toUpper());
}
