#pragma once
// Prepared pages: the finished pages of a report run as a compact list of
// positioned items per page. Screen, printer and PDF all draw from here.
//
// Geometry is in report units (pixels at 96 dpi), measured from the top-left
// corner of the sheet; paper sizes and margins are in millimetres.
// Everything an item shares with its neighbours (font, colours, frame,
// alignment...) lives once in a style table, texts once in a string table,
// so that an item costs 32 bytes.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

constexpr double ReportUnitsPerCm = 37.7953;
constexpr double ReportUnitsPerMm = ReportUnitsPerCm / 10.0;

// Windows colour values as templates store them: 0x00BBGGRR, or a system
// colour 0x80000000 | index, or WinColorNone. Answers the colour to paint with.
QColor ColorFromWindows(int bgrOrSystem);
inline QRgb RgbFromWindows(int bgrOrSystem) { return ColorFromWindows(bgrOrSystem).rgba(); }

constexpr int WinColorNone = 0x1FFFFFFF;
constexpr int WinColorDefault = 0x20000000;
constexpr int WinColorWindow = int(0x80000005u);
constexpr int WinColorWindowText = int(0x80000008u);
constexpr int WinColorBtnFace = int(0x8000000Fu);

enum class TItemKind : std::uint8_t { Text, Line, Shape, Picture, Barcode, Barcode2D, Gradient };
enum class TItemHAlign : std::uint8_t { Left, Right, Center, Justify };
enum class TItemVAlign : std::uint8_t { Top, Center, Bottom };
enum class TFrameStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Double };
enum class TShapeKind : std::uint8_t { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, DiagonalDown, DiagonalUp };
enum class TGradientStyle : std::uint8_t { Horizontal, Vertical, Elliptic, Rectangle, VertCenter, HorizCenter };
enum class TOrientation : std::uint8_t { Portrait, Landscape };

// Frame sides, combinable.
enum TFrameSide : std::uint8_t { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };
// Font style bits.
enum TFontStyle : std::uint8_t { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };
// Item flags.
enum TItemFlag : std::uint8_t {
    ifDecoration = 1, // from a page header, footer or overlay: left out of data-only exports
};

struct TFontSpec {
    QString Name = QStringLiteral("Arial");
    float Size = 13.0f;          // character height in pixels at 96 dpi
    std::uint8_t Style = 0;      // TFontStyle bits
    bool operator==(const TFontSpec&) const = default;
};

// The look of an item. Not every field applies to every kind: text uses the
// font, alignment and frame; lines and shapes paint with the frame as pen and
// the fill as brush; gradients go from FillColor to EndColor.
struct TItemStyle {
    TFontSpec Font;
    QRgb TextColor = 0xFF000000;
    QRgb FillColor = 0;          // 0: transparent
    QRgb FrameColor = 0xFF000000;
    float FrameWidth = 1.0f;
    std::uint8_t FrameSides = 0; // TFrameSide bits
    TFrameStyle FrameStyle = TFrameStyle::Solid;
    TItemHAlign HAlign = TItemHAlign::Left;
    TItemVAlign VAlign = TItemVAlign::Top;
    std::uint16_t Rotation = 0;  // 0, 90, 180, 270; 90 reads bottom to top
    bool WordWrap = true;
    bool AllowHTML = false;
    float GapX = 2.0f, GapY = 1.0f; // inner padding of text
    // shapes
    TShapeKind Shape = TShapeKind::Rectangle;
    float Curve = 2.0f;          // corner radius of round rectangles, in units
    // barcodes: the libzint symbology number (see BarcodeTypeFromName)
    int BarcodeType = 0;
    bool ShowText = true;
    // gradients
    QRgb EndColor = 0xFFFFFFFF;
    TGradientStyle Gradient = TGradientStyle::Horizontal;
    // pictures
    bool Stretch = true, KeepAspect = true, Center = true;

    bool operator==(const TItemStyle&) const = default;
};
size_t qHash(const TItemStyle& style, size_t seed = 0) noexcept;

struct TPreparedItem {
    float X = 0, Y = 0, W = 0, H = 0; // report units from the sheet's top-left corner
    std::uint32_t Text = 0;           // string table index; 0 is the empty text
    std::uint32_t Style = 0;          // style table index
    std::int32_t Picture = -1;        // picture table index
    TItemKind Kind = TItemKind::Text;
    std::uint8_t Flags = 0;
    std::uint16_t Reserved = 0;

    QRectF Rect() const { return QRectF(X, Y, W, H); }
};
static_assert(sizeof(TPreparedItem) == 32);

struct TPageSetup {
    float PaperWidth = 210.0f, PaperHeight = 297.0f; // mm, as the sheet lies
    float LeftMargin = 10.0f, TopMargin = 10.0f, RightMargin = 10.0f, BottomMargin = 10.0f;
    TOrientation Orientation = TOrientation::Portrait;
    QRgb Background = 0; // the page's own background; 0: none
};

struct TPreparedPage {
    TPageSetup Setup;
    std::uint32_t FirstItem = 0, ItemCount = 0;
    QSizeF SizeUnits() const {
        return QSizeF(Setup.PaperWidth * ReportUnitsPerMm, Setup.PaperHeight * ReportUnitsPerMm);
    }
};

struct TTextPosition {
    int Page = -1;
    int Item = -1; // index within the page
    bool Valid() const { return Page >= 0; }
    bool operator==(const TTextPosition&) const = default;
};

class TPreparedReport {
public:
    TPreparedReport();

    void Clear();

    // Starts a new page; the items added next belong to it. Answers its index.
    int AddPage(const TPageSetup& setup = {});
    // Adds an item to the last page. Raises Exception when there is no page.
    void AddItem(TItemKind kind, const QRectF& rect, const QString& text, const TItemStyle& style,
                 int picture = -1, std::uint8_t flags = 0);
    void AddText(const QRectF& rect, const QString& text, const TItemStyle& style, std::uint8_t flags = 0) {
        AddItem(TItemKind::Text, rect, text, style, -1, flags);
    }
    // Stores encoded image bytes once; items showing the same bytes share them.
    int AddPicture(const QByteArray& imageBytes);

    int PageCount() const { return int(FPages.size()); }
    const TPreparedPage& Page(int index) const { return FPages.at(size_t(index)); }
    std::span<const TPreparedItem> Items(int page) const;
    const QString& Text(const TPreparedItem& item) const { return FStrings[item.Text]; }
    const TItemStyle& Style(const TPreparedItem& item) const { return FStyles[item.Style]; }
    const QByteArray& Picture(int index) const { return FPictures.at(size_t(index)); }
    int PictureCount() const { return int(FPictures.size()); }
    int StyleCount() const { return int(FStyles.size()); }
    int StringCount() const { return int(FStrings.size()); }
    size_t ItemCount() const { return FItems.size(); }

    // Text items of a page whose text contains the string.
    QList<int> FindInPage(int page, const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // The first text item after `after` (in page order) containing the string,
    // wrapping around to the first page; invalid when there is none.
    TTextPosition FindNext(const QString& text, TTextPosition after = {},
                           Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // Changes with every Clear, and differs between reports: keys for caches
    // of things drawn from this content.
    std::uint64_t Generation() const { return FGeneration; }

    // Rough heap footprint, for the memory checks.
    size_t MemoryUsage() const;

private:
    std::uint32_t Intern(const QString& text);
    std::uint32_t Intern(const TItemStyle& style);

    std::uint64_t FGeneration = 0;
    std::vector<TPreparedPage> FPages;
    std::vector<TPreparedItem> FItems;
    std::vector<QString> FStrings;
    QHash<QString, std::uint32_t> FStringIndex;
    std::vector<TItemStyle> FStyles;
    QHash<TItemStyle, std::uint32_t> FStyleIndex;
    std::vector<QByteArray> FPictures;
    QHash<QByteArray, int> FPictureIndex;
};

// Pages chosen by a range text such as "1,3,5-12" (1-based, as users type
// them), answered as 0-based indices in the order given. An empty text
// chooses every page. Raises EConvertError for text that is not a range or
// that names a page beyond the last.
std::vector<int> ParsePageRange(const QString& text, int pageCount);
