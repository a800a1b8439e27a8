#pragma once
// Rough drawings of bands and views for the design surface, in report units
// (the caller's painter is scaled). Memos show their text as written, with
// expressions unexpanded.

#include "ReportObject.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

void PaintView(QPainter& painter, const TReportObject& view, const QRectF& rect);
void PaintFrame(QPainter& painter, const TReportFrame& frame, const QRectF& rect);
QFont QFontOf(const TReportFont& font);

// The image held in a picture's Picture.PropData; null when none or unreadable.
QImage PictureOf(const TReportObject& picture);
// Picture.PropData for an image file's bytes (PNG, JPEG or BMP).
QString EncodePicturePropData(const QByteArray& fileBytes);
