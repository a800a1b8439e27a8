#pragma once
// Draws prepared pages with a QPainter on any paint device: the preview's
// widget, a printer, a PDF writer or an image. Report units are scaled to
// the device by the caller's scale (device pixels per report unit).

#include "PreparedReport.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <memory>

struct TRenderOptions {
    bool DrawBackground = true; // the page's own background colour
    bool DataOnly = false;      // leave out page headers, footers and overlays
    bool HtmlTags = true;       // render HTML in memos that allow it; else show the tags
    int HighlightItem = -1;     // index within the page of an item to mark (find)
    QRgb HighlightColor = qRgba(255, 200, 0, 110);
};

// libzint symbology for an engine barcode type name ("Code128", "EAN13",
// "QRCode"...); 0 when unknown.
int BarcodeTypeFromName(const QString& name);

class TPageRenderer {
public:
    // Paints page `page` with the sheet's top-left corner at the painter's
    // current origin.
    void Render(QPainter& painter, const TPreparedReport& report, int page, double scale,
                const TRenderOptions& options = {});

    // Device pixels per report unit for a device at 100 %.
    static double ScaleFor(const QPaintDevice& device) { return device.logicalDpiX() / 96.0; }

    struct TCachedLayout;

private:
    struct TLayoutKey {
        std::uint64_t Report;
        const void* Device;
        std::uint32_t Text, Style;
        int Width, Height;
        double Scale;
        bool operator==(const TLayoutKey&) const = default;
        friend size_t qHash(const TLayoutKey& k, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.Report, k.Device, k.Text, k.Style, k.Width, k.Height, k.Scale);
        }
    };

    void DrawText(QPainter& p, const QRect& r, const TPreparedReport& report, const TPreparedItem& item, double scale,
                  bool html);
    const QImage& Image(const TPreparedReport& report, int picture);

    std::uint64_t FImagesOf = 0;
    QHash<int, QImage> FImages; // decoded once per picture, so PDF output shares them too
    QHash<TLayoutKey, std::shared_ptr<TCachedLayout>> FLayouts;
};
