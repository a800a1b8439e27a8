/*
 * Stores finished pages as flat lists: pages, items, and pools of texts, styles and pictures that
 * items refer to by index. A page records where its items start and how many it has, so a caller
 * adds a page, then its items, before adding the next page. Adding an item looks its text and
 * style up in the pools and appends them when they are new. Searches and page access read the same
 * lists, and clearing empties them all together, which makes earlier indexes meaningless. Colour
 * conversion and page range parsing stand apart from this storage.
 */
#include "PreparedReport.h"

#include "Exception.h"

#include <QHashFunctions>

#include <algorithm>
#include <atomic>

// Plain values hold red in the lowest byte, then green, then blue: 0x0000FF gives pure red. The
// two special values are tested first, so they win over the system colour branch.
QColor ColorFromWindows(int value)
{
    const auto v = std::uint32_t(value);
    if (value == WinColorNone)
        return QColor(Qt::transparent);
    if (value == WinColorDefault)
        return QColor(Qt::black);
    // With the top bit set, the low byte is an index into the table, whose entries are written red
    // first, unlike plain values. 0x8000000F has index 15 and gives 0xF0F0F0. An index past the
    // last entry gives black.
    if (v & 0x80000000u) {
        // Windows' standard scheme, which templates were designed against.
        static const QRgb system[] = {
            0xC8C8C8, // scrollbar
            0x000000, // desktop
            0x99B4D1, // active caption
            0xBFCDDB, // inactive caption
            0xF0F0F0, // menu
            0xFFFFFF, // window
            0x646464, // window frame
            0x000000, // menu text
            0x000000, // window text
            0x000000, // caption text
            0xB4B4B4, // active border
            0xF4F7FC, // inactive border
            0xABABAB, // application workspace
            0x0078D7, // highlight
            0xFFFFFF, // highlight text
            0xF0F0F0, // button face
            0xA0A0A0, // button shadow
            0x6D6D6D, // gray text
            0x000000, // button text
            0x000000, // inactive caption text
            0xFFFFFF, // button highlight
            0x696969, // 3D dark shadow
            0xE3E3E3, // 3D light
            0x000000, // info text
            0xFFFFE1, // info background
        };
        const std::uint32_t index = v & 0xFFu;
        if (index < std::size(system))
            return QColor(QRgb(0xFF000000u | system[index]));
        return QColor(Qt::black);
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Styles that compare equal must hash equal, or the style pool would store duplicates. A field
// added here must therefore count in the comparison too. Small enums and flags are shifted into
// one int to save combining steps.
size_t qHash(const TItemStyle& s, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.Font.Name);
    seed = combine(seed, s.Font.Size);
    seed = combine(seed, s.Font.Style);
    seed = combine(seed, s.TextColor);
    seed = combine(seed, s.FillColor);
    seed = combine(seed, s.FrameColor);
    seed = combine(seed, s.FrameWidth);
    seed = combine(seed, s.FrameSides);
    seed = combine(seed, int(s.FrameStyle));
    seed = combine(seed, int(s.HAlign) | int(s.VAlign) << 4 | int(s.Rotation) << 8);
    seed = combine(seed, int(s.WordWrap) | int(s.AllowHTML) << 1 | int(s.ShowText) << 2 | int(s.Stretch) << 3
                             | int(s.KeepAspect) << 4 | int(s.Center) << 5);
    seed = combine(seed, s.GapX);
    seed = combine(seed, s.GapY);
    seed = combine(seed, int(s.Shape) | int(s.Gradient) << 8);
    seed = combine(seed, s.Curve);
    seed = combine(seed, s.BarcodeType);
    seed = combine(seed, s.EndColor);
    return seed;
}

TPreparedReport::TPreparedReport()
{
    Clear();
}

void TPreparedReport::Clear()
{
    static std::atomic<std::uint64_t> generations{0};
    // The counter is shared by all reports, so clearing any of them, or constructing one, takes a
    // number no earlier clear has had.
    FGeneration = ++generations;
    FPages.clear();
    FItems.clear();
    FItems.shrink_to_fit();
    FStrings.clear();
    FStringIndex.clear();
    FStyles.clear();
    FStyleIndex.clear();
    FPictures.clear();
    FPictureIndex.clear();
    // Must come after the pools are emptied, so that the empty text gets index 0 again.
    Intern(QString()); // index 0: the empty text
}

int TPreparedReport::AddPage(const TPageSetup& setup)
{
    TPreparedPage page;
    page.Setup = setup;
    // The page starts where the item list now ends. Page items stay contiguous because items are
    // only ever appended, to the last page.
    page.FirstItem = std::uint32_t(FItems.size());
    FPages.push_back(page);
    return int(FPages.size()) - 1;
}

// Both checks run before anything is pooled or stored, so a refused item leaves the report
// unchanged. Coordinates are narrowed to float.
void TPreparedReport::AddItem(TItemKind kind, const QRectF& rect, const QString& text, const TItemStyle& style,
                              int picture, std::uint8_t flags)
{
    if (FPages.empty())
        throw Exception(QStringLiteral("Impossibile aggiungere un oggetto: il report non ha pagine."));
    if (picture >= int(FPictures.size()))
        throw Exception(QStringLiteral("Immagine inesistente: %1.").arg(picture));
    TPreparedItem item;
    item.X = float(rect.x());
    item.Y = float(rect.y());
    item.W = float(rect.width());
    item.H = float(rect.height());
    item.Text = Intern(text);
    item.Style = Intern(style);
    item.Picture = picture;
    item.Kind = kind;
    item.Flags = flags;
    FItems.push_back(item);
    ++FPages.back().ItemCount;
}

// Pictures are matched by their full content: adding the same bytes twice returns the first index
// and stores nothing new.
int TPreparedReport::AddPicture(const QByteArray& bytes)
{
    auto it = FPictureIndex.constFind(bytes);
    if (it != FPictureIndex.constEnd())
        return it.value();
    FPictures.push_back(bytes);
    const int index = int(FPictures.size()) - 1;
    FPictureIndex.insert(bytes, index);
    return index;
}

// The span points into the shared item list, so adding items or clearing the report can invalidate
// it.
std::span<const TPreparedItem> TPreparedReport::Items(int page) const
{
    const TPreparedPage& p = Page(page);
    return std::span<const TPreparedItem>(FItems.data() + p.FirstItem, p.ItemCount);
}

// The new index is the list size before the append; list and lookup must grow together, or later
// lookups would return wrong texts.
std::uint32_t TPreparedReport::Intern(const QString& text)
{
    auto it = FStringIndex.constFind(text);
    if (it != FStringIndex.constEnd())
        return it.value();
    const auto index = std::uint32_t(FStrings.size());
    FStrings.push_back(text);
    FStringIndex.insert(text, index);
    return index;
}

std::uint32_t TPreparedReport::Intern(const TItemStyle& style)
{
    auto it = FStyleIndex.constFind(style);
    if (it != FStyleIndex.constEnd())
        return it.value();
    const auto index = std::uint32_t(FStyles.size());
    FStyles.push_back(style);
    FStyleIndex.insert(style, index);
    return index;
}

// Returns positions counted from the page's first item, not from the start of the whole item list.
// An empty search text finds nothing.
QList<int> TPreparedReport::FindInPage(int page, const QString& text, Qt::CaseSensitivity cs) const
{
    QList<int> found;
    if (text.isEmpty())
        return found;
    const auto items = Items(page);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Kind == TItemKind::Text && FStrings[items[i].Text].contains(text, cs))
            found.append(int(i));
    return found;
}

TTextPosition TPreparedReport::FindNext(const QString& text, TTextPosition after, Qt::CaseSensitivity cs) const
{
    if (text.isEmpty() || FPages.empty())
        return {};
    // Test each distinct string once: a run repeats the same few texts.
    std::vector<std::int8_t> matches(FStrings.size(), -1);
    auto hit = [&](const TPreparedItem& item) {
        if (item.Kind != TItemKind::Text)
            return false;
        std::int8_t& m = matches[item.Text];
        if (m < 0)
            m = FStrings[item.Text].contains(text, cs) ? 1 : 0;
        return m == 1;
    };
    const int pages = PageCount();
    int startPage = after.Valid() ? std::clamp(after.Page, 0, pages - 1) : 0;
    int startItem = after.Valid() ? after.Item + 1 : 0;
    // The start page is visited twice: first from the item after the given position, and last for
    // the items up to and including it. With 3 pages and a start at page 1, item 4, the order is
    // page 1 from item 5, page 2, page 0, then page 1 items 0 to 4. A sole match is thus found
    // again. Without a valid start, the last round is empty.
    for (int n = 0; n <= pages; ++n) {
        const int page = (startPage + n) % pages;
        const auto items = Items(page);
        const size_t from = n == 0 ? size_t(std::max(startItem, 0)) : 0;
        const size_t to = (n == pages) ? std::min(items.size(), size_t(std::max(startItem, 0))) : items.size();
        for (size_t i = from; i < to; ++i)
            if (hit(items[i]))
                return {page, int(i)};
    }
    return {};
}

// An estimate. Characters take two bytes each; text and picture data is counted once, since the
// lookup keys share it with the lists.
size_t TPreparedReport::MemoryUsage() const
{
    size_t bytes = FPages.capacity() * sizeof(TPreparedPage) + FItems.capacity() * sizeof(TPreparedItem)
                 + FStyles.capacity() * sizeof(TItemStyle) + FStrings.capacity() * sizeof(QString);
    for (const QString& s : FStrings)
        bytes += 24 + size_t(s.capacity()) * 2;
    bytes += size_t(FStringIndex.size()) * 48 + size_t(FStyleIndex.size()) * 48;
    for (const QByteArray& p : FPictures)
        bytes += size_t(p.capacity());
    return bytes;
}

// Turns page numbers counted from 1 into indexes counted from 0, keeping the written order and
// repeats: "3,1-2,1" gives 2, 0, 1, 0. Blank text means every page.
std::vector<int> ParsePageRange(const QString& text, int pageCount)
{
    std::vector<int> pages;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(i);
        return pages;
    }
    auto bad = [&]() {
        return EConvertError(QStringLiteral("Intervallo di pagine non valido: \"%1\".").arg(trimmed));
    };
    auto number = [&](QString part) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > pageCount)
            throw bad();
        return n;
    };
    for (const QString& piece : trimmed.split(QLatin1Char(','))) {
        if (piece.trimmed().isEmpty())
            throw bad();
        // The split is at the first dash, and both sides must be full numbers: "3-", "-3" and
        // "1-2-3" all throw, as does a descending range such as "5-2".
        const qsizetype dash = piece.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            pages.push_back(number(piece) - 1);
            continue;
        }
        const int from = number(piece.left(dash));
        const int to = number(piece.mid(dash + 1));
        if (to < from)
            throw bad();
        for (int n = from; n <= to; ++n)
            pages.push_back(n - 1);
    }
    return pages;
}
