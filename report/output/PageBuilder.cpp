/*
 * Builds prepared pages from the report's design pages by walking their bands and adding
 * positioned items for the views. Build collects the aggregate calls, BuildPage sorts bands into a
 * layout and a tree of data nodes, and PrintDataNode follows that tree through the records. Flow
 * bands push FState.CurY down and start a new page when they do not fit; headers, footers and
 * overlays sit at fixed places. Script handlers may change objects on the way, so Plan refreshes
 * its cached properties when the host's change count moves.
 */
#include "PageBuilder.h"

#include "DisplayFormat.h"
#include "Exception.h"
#include "MemTable.h"
#include "PageRenderer.h"
#include "PreparedReport.h"
#include "ReportDocument.h"
#include "ReportObject.h"
#include "ReportValues.h"
#include "Script.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

bool Is(QStringView a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

constexpr double kUnitsPerMm = fr1mm;

// Bands and objects of a page that matter for building it.
bool IsDataBand(TBandKind k) { return IsDataBandKind(k); }

// Nesting depth of a data band, with 0 for other bands. BuildPage compares these numbers to decide
// which data band contains which.
int DataLevel(TBandKind k) {
    switch (k) {
    case TBandKind::MasterData: return 1;
    case TBandKind::DetailData: return 2;
    case TBandKind::SubdetailData: return 3;
    case TBandKind::DataBand4: return 4;
    case TBandKind::DataBand5: return 5;
    case TBandKind::DataBand6: return 6;
    default: return 0;
    }
}

std::uint8_t FrameSides(const TReportFrame& f) {
    std::uint8_t s = 0;
    if (f.Left()) s |= FrameLeft;
    if (f.Top()) s |= FrameTop;
    if (f.Right()) s |= FrameRight;
    if (f.Bottom()) s |= FrameBottom;
    return s;
}

TFrameStyle FrameStyleOf(const QString& name) {
    if (Is(name, "fsDash")) return TFrameStyle::Dash;
    if (Is(name, "fsDot")) return TFrameStyle::Dot;
    if (Is(name, "fsDashDot")) return TFrameStyle::DashDot;
    if (Is(name, "fsDashDotDot")) return TFrameStyle::DashDotDot;
    if (Is(name, "fsDouble")) return TFrameStyle::Double;
    // Unknown or empty names end here, as with the other name lookups below, so an odd template
    // still prints.
    return TFrameStyle::Solid;
}

TItemHAlign HAlignOf(THAlign a) {
    switch (a) {
    case THAlign::Right: return TItemHAlign::Right;
    case THAlign::Center: return TItemHAlign::Center;
    case THAlign::Block: return TItemHAlign::Justify;
    default: return TItemHAlign::Left;
    }
}

TItemVAlign VAlignOf(TVAlign a) {
    switch (a) {
    case TVAlign::Bottom: return TItemVAlign::Bottom;
    case TVAlign::Center: return TItemVAlign::Center;
    default: return TItemVAlign::Top;
    }
}

// The look shared by every kind of view: font, frame, fill, alignment.
TItemStyle StyleOf(const TReportObject& view) {
    TItemStyle s;
    const TReportFont font = view.EffectiveFont();
    s.Font.Name = font.Name;
    s.Font.Size = static_cast<float>(font.PixelSize());
    // Keeps the four low style bits and drops the rest before narrowing to a byte.
    s.Font.Style = static_cast<std::uint8_t>(font.Style & 15);
    s.TextColor = PreparedColor(font.Color);
    const TReportFrame frame = view.Frame();
    s.FrameSides = FrameSides(frame);
    s.FrameWidth = static_cast<float>(frame.Width);
    s.FrameColor = PreparedColor(frame.Color);
    s.FrameStyle = FrameStyleOf(frame.Style);
    TReportColor fill = view.ColorProperty(u"Color", clNone);
    // Fill.BackColor wins over Color when both are present.
    if (view.HasProperty(u"Fill.BackColor"))
        fill = view.ColorProperty(u"Fill.BackColor", clNone);
    s.FillColor = PreparedColor(fill);
    s.HAlign = HAlignOf(view.HAlign());
    s.VAlign = VAlignOf(view.VAlign());
    // Brings negative and oversized angles into 0 to 359, since % keeps the sign: -90 becomes 270.
    // The next line then rounds down to a quarter turn, so 135 becomes 90.
    const int rotation = ((view.Rotation() % 360) + 360) % 360;
    s.Rotation = static_cast<std::uint16_t>(rotation - rotation % 90);
    s.WordWrap = view.BoolProperty(u"WordWrap", true);
    s.AllowHTML = view.BoolProperty(u"AllowHTML", false);
    s.GapX = static_cast<float>(view.RealProperty(u"GapX", 2.0));
    s.GapY = static_cast<float>(view.RealProperty(u"GapY", 1.0));
    return s;
}

TShapeKind ShapeOf(const QString& name) {
    if (Is(name, "skRoundRectangle")) return TShapeKind::RoundRectangle;
    if (Is(name, "skEllipse")) return TShapeKind::Ellipse;
    if (Is(name, "skTriangle")) return TShapeKind::Triangle;
    if (Is(name, "skDiamond")) return TShapeKind::Diamond;
    if (Is(name, "skDiagonal1")) return TShapeKind::DiagonalDown;
    if (Is(name, "skDiagonal2")) return TShapeKind::DiagonalUp;
    return TShapeKind::Rectangle;
}

TGradientStyle GradientOf(const QString& name) {
    if (Is(name, "gsVertical")) return TGradientStyle::Vertical;
    if (Is(name, "gsElliptic")) return TGradientStyle::Elliptic;
    if (Is(name, "gsRectangle")) return TGradientStyle::Rectangle;
    if (Is(name, "gsVertCenter")) return TGradientStyle::VertCenter;
    if (Is(name, "gsHorizCenter")) return TGradientStyle::HorizCenter;
    return TGradientStyle::Horizontal;
}

// Picture.PropData: an optional class-name prefix (length byte + name) and the image bytes, in hex.
QByteArray PictureBytes(const TReportObject& view) {
    const QByteArray raw = QByteArray::fromHex(view.Property(u"Picture.PropData").toLatin1());
    if (raw.isEmpty())
        return {};
    // The first byte counts as a name length when it is 1 to 39, data remains after the name, and
    // the name starts with T. PNG (137), JPEG (255), BMP (66) and GIF (71) data start with larger
    // bytes, so such images without a prefix pass through whole.
    const auto len = static_cast<unsigned char>(raw[0]);
    if (len > 0 && len < 40 && raw.size() > len + 1 && raw.mid(1, len).startsWith("T"))
        return raw.mid(len + 1);
    return raw;
}

// The context must be the view whose text is being expanded; ExpandText passes it.
QString DisplayFormatCallback(const Variant& value, void* context) {
    return FormatDisplayValue(value, *static_cast<const TReportObject*>(context));
}

} // namespace

// clNone comes out with alpha 0, other report colours as opaque ARGB values: 0x000000FF, red,
// gives 0xFFFF0000.
unsigned int PreparedColor(int reportColor) { return ReportColorToQColor(reportColor).rgba(); }

// ---- structure of a page

struct TPageBuilder::TDataNode {
    // One data band with the bands that belong to it. The band pointers refer to objects of the
    // design page; the nested nodes in Details are owned.
    TReportObject* Band = nullptr;
    TReportObject* Header = nullptr;
    TReportObject* Footer = nullptr;
    std::vector<TReportObject*> GroupHeaders; // outer to inner
    std::vector<TReportObject*> GroupFooters; // matching the headers
    std::vector<std::unique_ptr<TDataNode>> Details;
    // Condition value of each open group, with the same index as GroupHeaders; a difference here
    // is what starts a new group.
    std::vector<QString> GroupValues;
};

struct TPageBuilder::TPageLayout {
    TReportObject* Page = nullptr;
    TPageSetup Setup;
    // From here on lengths are report units, while Setup keeps millimetres.
    double OffsetX = 0, OffsetY = 0; // printable area on the sheet
    double Width = 0, Height = 0;    // printable area
    TReportObject* Overlay = nullptr;
    TReportObject* PageHeader = nullptr;
    TReportObject* PageFooter = nullptr;
    TReportObject* ReportTitle = nullptr;
    TReportObject* ReportSummary = nullptr;
    std::vector<std::unique_ptr<TDataNode>> Roots;
};

struct TPageBuilder::TAggregate {
    QString Text;      // the call as written, replaced by its value
    QString Function;  // SUM, COUNT, AVG, MIN, MAX
    QString Expression;
    QString BandName;  // the data band whose records count
    // Also decides when the totals restart. The same call written in a group footer and in the
    // summary gives two aggregates, so resetting the group's total leaves the grand total alone.
    const TReportObject* UsedBy = nullptr; // the band that shows it
    double Sum = 0;
    double Min = 0, Max = 0;
    long Count = 0;
    Variant Value() const {
        if (Is(Function, "COUNT")) return Variant(static_cast<qlonglong>(Count));
        // Keeps AVG from dividing by zero; without values MIN, MAX and SUM show 0 as well.
        if (Count == 0) return Variant(0);
        if (Is(Function, "AVG")) return Variant(Sum / static_cast<double>(Count));
        if (Is(Function, "MIN")) return Variant(Min);
        if (Is(Function, "MAX")) return Variant(Max);
        return Variant(Sum);
    }
};

TPageBuilder::TPageBuilder(TReport::Impl& report, TBuilderHost& host, TBuildState& state, TPreparedReport& pages)
    : FReport(report), FHost(host), FState(state), FPages(pages) {}

// Defined here because the owned layouts and aggregates are complete types only in this file.
TPageBuilder::~TPageBuilder() = default;

void TPageBuilder::Error(const QString& message) {
    // A failing expression tends to fail again on each record, so a message is reported once.
    if (FErrorsSeen.contains(message))
        return;
    FErrorsSeen.insert(message, true);
    FReport.Errors << message;
}

void TPageBuilder::Build() {
    // Has to run before the first page, since Accumulate adds records only to aggregates already
    // in the list.
    CollectAggregates();
    for (TReportObject* page : FReport.Document.ReportPages())
        if (Visible(*page))
            BuildPage(*page);
}

TPageBuilder::TObjectPlan& TPageBuilder::Plan(TReportObject& object) {
    TObjectPlan& plan = FPlans[&object];
    const quint64 changes = FHost.Changes(&object);
    // The count moves when the script sets a property or calls a method of this object, so a
    // handler's changes show up at the next Plan call while untouched objects are not read again.
    if (plan.Changes == changes)
        return plan;
    plan.Changes = changes;
    plan.Visible = object.BoolProperty(u"Visible", true);
    plan.BeforePrint = object.EventHandler(u"OnBeforePrint");
    plan.AfterPrint = object.EventHandler(u"OnAfterPrint");
    // A handler the script does not define is treated as no handler, so Fire does not try to call
    // it.
    if (!plan.BeforePrint.isEmpty() && FReport.Script && !FReport.Script->HasRoutine(plan.BeforePrint))
        plan.BeforePrint.clear();
    if (!plan.AfterPrint.isEmpty() && FReport.Script && !FReport.Script->HasRoutine(plan.AfterPrint))
        plan.AfterPrint.clear();
    if (object.IsView()) {
        const QString& cls = object.ClassName();
        plan.Memo = Is(cls, "TfrxMemoView") || Is(cls, "TfrxSysMemoView") || Is(cls, "TfrxRichView") ||
                    Is(cls, "TfrxDMPMemoView");
        plan.Bounds = object.Bounds();
        plan.Style = std::make_unique<TItemStyle>(StyleOf(object));
        if (plan.Memo) {
            plan.Text = object.Text();
            plan.DataField = object.DataField();
            // DataSetName has priority; DataSet is the fallback, as it is for bands in
            // PrintDataNode.
            plan.DataSet = object.DataSetName().isEmpty() ? object.DataSet() : object.DataSetName();
            plan.AllowExpressions = object.BoolProperty(u"AllowExpressions", true);
        }
    }
    return plan;
}

bool TPageBuilder::Visible(TReportObject& object) { return Plan(object).Visible; }

// Runs the script handler of an event, if the object names one.
bool TPageBuilder::Fire(TReportObject& object, const char* event) {
    // Returns false only when the handler raised an exception, which is reported and makes callers
    // skip the object before printing. No handler, or no script, counts as success.
    TObjectPlan& plan = Plan(object);
    // The third letter tells the two events apart: 'B' in "OnBeforePrint", anything else means the
    // after-print handler.
    const QString& handler = event[2] == 'B' ? plan.BeforePrint : plan.AfterPrint;
    if (handler.isEmpty() || !FReport.Script)
        return true;
    // Looked up once and kept in the plan, because this runs for each printed object.
    if (!plan.Sender)
        FHost.FindObject(object.Name(), plan.Sender);
    void* sender = plan.Sender;
    try {
        FReport.Script->CallRoutine(handler, {TScript::ObjectRef(sender)});
    } catch (const Exception& e) {
        Error(QStringLiteral("%1.%2: %3").arg(object.Name(), QString::fromLatin1(event), e.Message()));
        return false;
    }
    return true;
}

void TPageBuilder::BuildPage(TReportObject& page) {
    FLayout = std::make_unique<TPageLayout>();
    TPageLayout& L = *FLayout;
    L.Page = &page;
    // Orientation only picks the default paper size; a width or height given in the template is
    // used as it stands, without swapping.
    const bool landscape = Is(page.Property(u"Orientation"), "poLandscape");
    double pw = page.RealProperty(u"PaperWidth", landscape ? 297 : 210);
    double ph = page.RealProperty(u"PaperHeight", landscape ? 210 : 297);
    L.Setup.PaperWidth = static_cast<float>(pw);
    L.Setup.PaperHeight = static_cast<float>(ph);
    L.Setup.LeftMargin = static_cast<float>(page.RealProperty(u"LeftMargin", 10));
    L.Setup.TopMargin = static_cast<float>(page.RealProperty(u"TopMargin", 10));
    L.Setup.RightMargin = static_cast<float>(page.RealProperty(u"RightMargin", 10));
    L.Setup.BottomMargin = static_cast<float>(page.RealProperty(u"BottomMargin", 10));
    L.Setup.Orientation = landscape ? TOrientation::Landscape : TOrientation::Portrait;
    L.OffsetX = L.Setup.LeftMargin * kUnitsPerMm;
    L.OffsetY = L.Setup.TopMargin * kUnitsPerMm;
    // With the defaults, portrait paper leaves 210 - 10 - 10 = 190 mm, or about 718.1 units.
    L.Width = (pw - L.Setup.LeftMargin - L.Setup.RightMargin) * kUnitsPerMm;
    L.Height = (ph - L.Setup.TopMargin - L.Setup.BottomMargin) * kUnitsPerMm;

    // Bands in vertical order: headers and groups attach to the data band
    // below them, footers to the data band above them.
    std::vector<TDataNode*> open; // innermost last
    std::vector<TReportObject*> pendingHeaders, pendingGroups;
    TDataNode* last = nullptr;
    for (TReportObject* band : TReportDocument::BandsByTop(page)) {
        switch (band->BandKind()) {
        case TBandKind::Overlay: L.Overlay = band; continue;
        case TBandKind::PageHeader: L.PageHeader = band; continue;
        case TBandKind::PageFooter: L.PageFooter = band; continue;
        case TBandKind::ReportTitle: L.ReportTitle = band; continue;
        case TBandKind::ReportSummary: L.ReportSummary = band; continue;
        case TBandKind::Header: pendingHeaders.push_back(band); continue;
        case TBandKind::GroupHeader: pendingGroups.push_back(band); continue;
        case TBandKind::GroupFooter:
            // Going down the page the inner group's footer comes first, so each new one is put in
            // front. Footers met as inner, outer are stored as outer, inner, the order of
            // GroupHeaders. Footers beyond the number of headers are ignored.
            if (last && last->GroupFooters.size() < last->GroupHeaders.size())
                last->GroupFooters.insert(last->GroupFooters.begin(), band);
            continue;
        case TBandKind::Footer:
            if (last && !last->Footer)
                last->Footer = band;
            continue;
        default: break;
        }
        if (!IsDataBand(band->BandKind()))
            continue; // child bands print with their parent; column bands are not laid out
        auto node = std::make_unique<TDataNode>();
        node->Band = band;
        // When several headers wait, the one nearest above the data band is taken.
        node->Header = pendingHeaders.empty() ? nullptr : pendingHeaders.back();
        node->GroupHeaders = pendingGroups;
        pendingHeaders.clear();
        pendingGroups.clear();
        const int level = DataLevel(band->BandKind());
        // Closes bands of the same or a deeper level, which leaves the parent on top. For master,
        // detail, detail, the second detail removes the first and attaches to the master.
        while (!open.empty() && DataLevel(open.back()->Band->BandKind()) >= level)
            open.pop_back();
        // Taken before the move below empties the unique_ptr; the tree owns the node, open and
        // last merely point at it.
        TDataNode* raw = node.get();
        if (open.empty())
            L.Roots.push_back(std::move(node));
        else
            open.back()->Details.push_back(std::move(node));
        open.push_back(raw);
        last = raw;
    }

    FStarted = false;
    StartPage();
    // The title belongs to the first page of the whole report, so later design pages do not repeat
    // it.
    if (FFirstPageOfReport && L.ReportTitle && Visible(*L.ReportTitle))
        PrintFlowBand(L.ReportTitle);
    FFirstPageOfReport = false;
    for (auto& root : L.Roots)
        PrintDataNode(*root);
    // Closes a half-filled row, so that neither its height nor its column position carries over to
    // the next design page.
    FinishColumns();
    if (L.ReportSummary && Visible(*L.ReportSummary))
        PrintFlowBand(L.ReportSummary);
    EndPage();
    // The data nodes die here, so nothing may keep a pointer to them after a design page is done.
    FLayout.reset();
}

void TPageBuilder::StartPage() {
    TPageLayout& L = *FLayout;
    // Comes first, since the items printed below go to the newest page.
    FPages.AddPage(L.Setup);
    FStarted = true;
    // Counted before the handlers run, so they already see the new page number. The sizes below
    // describe the printable area, not the sheet.
    ++FState.Page;
    FState.CurY = 0;
    FState.PageHeight = L.Height;
    FState.PageWidth = L.Width;
    Fire(*L.Page, "OnBeforePrint");
    // An overlay without PrintOnTop is added before everything else on the page; EndPage adds the
    // others last.
    if (L.Overlay && !L.Overlay->BoolProperty(u"PrintOnTop") && Visible(*L.Overlay))
        PrintBandAt(*L.Overlay, 0, 0, true);
    if (L.PageHeader && Visible(*L.PageHeader) &&
        (FState.Page > 1 || L.PageHeader->BoolProperty(u"PrintOnFirstPage", true))) {
        const double h = BandHeight(*L.PageHeader);
        PrintBandAt(*L.PageHeader, 0, 0, true);
        // The flow starts under the header; without a printed header it stays at 0.
        FState.CurY = h;
    }
}

void TPageBuilder::EndPage() {
    // Makes a second call without a StartPage in between do nothing.
    if (!FStarted)
        return;
    TPageLayout& L = *FLayout;
    if (L.PageFooter && Visible(*L.PageFooter)) {
        const double h = BandHeight(*L.PageFooter);
        // Placed from the bottom edge up. PrintFlowBand and PrintRecordBand leave this height free
        // at the end of the flow.
        PrintBandAt(*L.PageFooter, 0, L.Height - h, true);
    }
    if (L.Overlay && L.Overlay->BoolProperty(u"PrintOnTop") && Visible(*L.Overlay))
        PrintBandAt(*L.Overlay, 0, 0, true);
    Fire(*L.Page, "OnAfterPrint");
    FStarted = false;
}

// A negative height would move the flow back up, so it counts as 0.
double TPageBuilder::BandHeight(TReportObject& band) { return std::max(0.0, band.Height()); }

// Lowest point the flow may reach: the page footer's top.
void TPageBuilder::PrintFlowBand(TReportObject* band) {
    if (!band || !Visible(*band))
        return;
    // A row of columns still being filled has not moved CurY yet; without this the band would
    // print over it.
    FinishColumns();
    TPageLayout& L = *FLayout;
    // The handler runs before the band is measured because it may change the height or hide the
    // band, hence the second visibility test.
    if (!Fire(*band, "OnBeforePrint") || !Visible(*band))
        return;
    const double limit = L.Height - (L.PageFooter && Visible(*L.PageFooter) ? BandHeight(*L.PageFooter) : 0);
    const double h = BandHeight(*band);
    const double top = L.PageHeader ? BandHeight(*L.PageHeader) : 0;
    // The 0.01 absorbs rounding. With a limit of 1000, CurY at 980 and a height of 30, 1010 passes
    // the limit and a page is started. A band taller than the page is printed anyway when the flow
    // is already at the top, since another page would give it no more room.
    if ((FState.CurY + h > limit + 0.01 && FState.CurY > top + 0.01) || FState.NewPageRequested ||
        band->BoolProperty(u"StartNewPage")) {
        const bool requested = FState.NewPageRequested || band->BoolProperty(u"StartNewPage");
        FState.NewPageRequested = false;
        // A break asked for at the top of a page is dropped, as it would leave an empty page
        // behind.
        if (!(requested && FState.CurY <= top + 0.01)) {
            EndPage();
            StartPage();
        }
    }
    // Set after a possible page break, so it is the room on the page the band really lands on,
    // with the band itself not yet taken off.
    FState.FreeSpace = limit - FState.CurY;
    PrintBandAt(*band, 0, FState.CurY, false);
    FState.CurY += h;
    Fire(*band, "OnAfterPrint");
    // The totals have been shown by now, so the next group or section starts from zero.
    ResetAggregatesUsedBy(*band);
    const QString child = band->Property(u"Child");
    // Child bands are flow bands of their own, with their own events and page break. A band that
    // names itself as its child is not followed.
    if (!child.isEmpty())
        if (TReportObject* c = FReport.Document.FindObject(child); c && c->IsBand() && c != band)
            PrintFlowBand(c);
}

void TPageBuilder::FinishColumns() {
    // FColumn is 0 when no row is open, and a full row has already moved CurY by itself.
    if (FColumn > 0)
        FState.CurY += FRowHeight;
    FColumn = 0;
    FRowHeight = 0;
    FColumnBand = nullptr;
}

void TPageBuilder::PrintRecordBand(TReportObject& band) {
    const int columns = static_cast<int>(std::max<std::int64_t>(1, band.IntProperty(u"Columns", 1)));
    if (columns <= 1) {
        PrintFlowBand(&band);
        // Records are added after they print. A group footer printed on a changed condition
        // therefore still holds the closed group's total, without the record that caused the
        // change.
        Accumulate(band);
        return;
    }
    // Records go across, then down.
    TPageLayout& L = *FLayout;
    // A row belongs to one band; another band has to start below it.
    if (FColumnBand != &band)
        FinishColumns();
    if (!Fire(band, "OnBeforePrint") || !Visible(band))
        return;
    const double h = BandHeight(band);
    // Room is checked at the first column only, because the other records of the row must stay on
    // the same page and at the same CurY.
    if (FColumn == 0) {
        const double limit = L.Height - (L.PageFooter && Visible(*L.PageFooter) ? BandHeight(*L.PageFooter) : 0);
        const double top = L.PageHeader ? BandHeight(*L.PageHeader) : 0;
        if (FState.CurY + h > limit + 0.01 && FState.CurY > top + 0.01) {
            EndPage();
            StartPage();
        }
    }
    // Distance between the left edges of two columns: with a width of 200 and a gap of 10, the
    // third record (FColumn 2) starts at 420.
    const double pitch = band.RealProperty(u"ColumnWidth") + band.RealProperty(u"ColumnGap");
    PrintBandAt(band, FColumn * pitch, FState.CurY, false);
    Fire(band, "OnAfterPrint");
    Accumulate(band);
    FColumnBand = &band;
    // The tallest record sets the height of the row. With three columns, CurY moves once, after
    // the third record.
    FRowHeight = std::max(FRowHeight, h);
    if (++FColumn >= columns) {
        FState.CurY += FRowHeight;
        FColumn = 0;
        FRowHeight = 0;
    }
}

void TPageBuilder::PrintDataNode(TDataNode& node) {
    TReportObject& band = *node.Band;
    if (!Visible(band))
        return;
    // Without a dataset the band prints RowCount times, and FState.Line still counts the rows.
    const QString dsName = band.DataSetName().isEmpty() ? band.DataSet() : band.DataSetName();
    TMemTable* table = nullptr;
    int records = 0;
    if (!dsName.isEmpty()) {
        TReportDataSet* ds = FHost.FindDataSet(dsName);
        if (!ds || !ds->DataSet) {
            Error(QStringLiteral("%1: dataset \"%2\" sconosciuto").arg(band.Name(), dsName));
            return;
        }
        table = ds->DataSet;
        if (!table->Active()) {
            Error(QStringLiteral("%1: il dataset \"%2\" non è aperto").arg(band.Name(), dsName));
            return;
        }
        records = table->RecordCount();
    } else {
        records = static_cast<int>(std::max<std::int64_t>(0, band.IntProperty(u"RowCount", 0)));
    }
    // With PrintIfDetailEmpty set, an empty band still prints its header and footer; the loop and
    // the group footers are skipped.
    if (records == 0 && !band.BoolProperty(u"PrintIfDetailEmpty"))
        return;

    if (node.Header)
        PrintFlowBand(node.Header);
    // Cleared on every run, since a detail node runs again for each record of its parent and its
    // groups start afresh.
    node.GroupValues.assign(node.GroupHeaders.size(), QString());
    bool first = true;
    if (table)
        table->First();
    for (int r = 0; r < records; ++r) {
        // Set for each record because nested details write their own numbers into it.
        FState.Line = r + 1;
        // Groups: a changed condition closes the inner groups and opens them again.
        for (std::size_t g = 0; g < node.GroupHeaders.size(); ++g) {
            TReportObject& gh = *node.GroupHeaders[g];
            QString value;
            try {
                value = FReport.Script ? FReport.Script->Evaluate(gh.Property(u"Condition")).toString() : QString();
            } catch (const Exception& e) {
                Error(QStringLiteral("%1: %2").arg(gh.Name(), e.Message()));
            }
            // Outer groups are tested first, and an unchanged one passes the test on to the next
            // inner group. On the first record the outermost group goes straight through, which
            // opens the whole set.
            if (!first && value == node.GroupValues[g])
                continue;
            // Closes from the innermost group out to the changed one. With region and town, a new
            // region prints the town footer, the region footer, then both headers; a new town
            // touches the town alone.
            if (!first)
                for (std::size_t k = node.GroupHeaders.size(); k-- > g;)
                    if (k < node.GroupFooters.size())
                        PrintFlowBand(node.GroupFooters[k]);
            for (std::size_t k = g; k < node.GroupHeaders.size(); ++k) {
                // The inner groups' conditions are evaluated here because the loop stops before
                // reaching them; old values would make the next record look like a change.
                if (k > g)
                    try {
                        node.GroupValues[k] = FReport.Script
                                                  ? FReport.Script->Evaluate(node.GroupHeaders[k]->Property(u"Condition")).toString()
                                                  : QString();
                    } catch (const Exception&) {
                    }
                PrintFlowBand(node.GroupHeaders[k]);
            }
            node.GroupValues[g] = value;
            // The inner groups have just been reopened; testing them again would print their
            // headers twice.
            break;
        }
        first = false;
        PrintRecordBand(band);
        for (auto& detail : node.Details)
            PrintDataNode(*detail);
        if (table)
            table->Next();
    }
    // After at least one record the groups are still open, and they close from inner to outer
    // before the band's footer.
    if (!first)
        for (std::size_t k = node.GroupFooters.size(); k-- > 0;)
            PrintFlowBand(node.GroupFooters[k]);
    if (node.Footer)
        PrintFlowBand(node.Footer);
}

void TPageBuilder::PrintBandAt(TReportObject& band, double x, double y, bool decoration) {
    const bool flowBand = !decoration;
    // Flow bands had their events fired by PrintFlowBand or PrintRecordBand, which need the
    // handler's effect before they choose a position. Firing here as well would run the handlers
    // twice.
    if (!flowBand && !Fire(band, "OnBeforePrint"))
        return;
    if (!Visible(band))
        return;
    for (TReportObject* view : band.Objects())
        if (view->IsView())
            PrintView(*view, x, y, decoration);
    if (!flowBand)
        Fire(band, "OnAfterPrint");
}

void TPageBuilder::PrintView(TReportObject& view, double x, double y, bool decoration) {
    if (!Fire(view, "OnBeforePrint") || !Visible(view))
        return;
    const TPageLayout& L = *FLayout;
    // Fetched after OnBeforePrint, so text, bounds or style changed by the handler are used for
    // this very item.
    const TObjectPlan& plan = Plan(view);
    // Bounds are relative to the band and x, y to the printable area; adding the margins gives the
    // position on the sheet.
    const QRectF rect = plan.Bounds.translated(L.OffsetX + x, L.OffsetY + y);
    const std::uint8_t flags = decoration ? ifDecoration : 0;
    const QString& cls = view.ClassName();
    if (plan.Memo) {
        EmitMemo(view, rect, flags);
    } else if (Is(cls, "TfrxLineView")) {
        // Read into a copy, because the changes below must not reach the style cached in the plan.
        // The other kinds of view that adjust their style do the same.
        TItemStyle s = StyleOf(view);
        s.FrameSides = FrameAll;
        QRectF r = rect;
        if (!view.BoolProperty(u"Diagonal")) {
            // A line that is not diagonal loses its shorter extent, so 300 by 2 becomes exactly
            // horizontal. The absolute values allow for lines drawn leftwards or upwards.
            if (std::abs(r.width()) < std::abs(r.height()))
                r.setWidth(0);
            else
                r.setHeight(0);
        }
        FPages.AddItem(TItemKind::Line, r, QString(), s, -1, flags);
    } else if (Is(cls, "TfrxShapeView")) {
        TItemStyle s = StyleOf(view);
        s.Shape = ShapeOf(view.Property(u"Shape"));
        s.Curve = static_cast<float>(view.RealProperty(u"Curve", 2));
        FPages.AddItem(TItemKind::Shape, rect, QString(), s, -1, flags);
    } else if (Is(cls, "TfrxPictureView")) {
        TItemStyle s = StyleOf(view);
        s.Stretch = view.BoolProperty(u"Stretched", true);
        s.KeepAspect = view.BoolProperty(u"KeepAspectRatio", true);
        s.Center = view.BoolProperty(u"Center", false);
        const QByteArray bytes = PictureBytes(view);
        // -1 stands for no picture; the item is still added, so the frame and fill of an empty
        // picture are kept.
        FPages.AddItem(TItemKind::Picture, rect, QString(), s, bytes.isEmpty() ? -1 : FPages.AddPicture(bytes),
                       flags);
    } else if (Is(cls, "TfrxBarCodeView") || Is(cls, "TfrxBarcode2DView")) {
        const bool twoD = Is(cls, "TfrxBarcode2DView");
        TItemStyle s = StyleOf(view);
        QString type = view.Property(u"BarType");
        // Turns "bcCode128" into "Code128" before the lookup; an empty type takes the default for
        // its kind.
        if (type.startsWith(QLatin1String("bc")))
            type = type.mid(2);
        s.BarcodeType = BarcodeTypeFromName(type.isEmpty() ? QString::fromLatin1(twoD ? "QRCode" : "Code128") : type);
        s.ShowText = view.BoolProperty(u"ShowText", true);
        QString text = view.Property(u"Expression");
        QString value;
        // Expression is evaluated as a whole and wins over the text, in which just the bracketed
        // parts are replaced. When it fails, the error is reported and the barcode is added with
        // an empty value.
        if (!text.isEmpty()) {
            try {
                value = FReport.Script ? FReport.Script->Evaluate(text).toString() : QString();
            } catch (const Exception& e) {
                Error(QStringLiteral("%1: %2").arg(view.Name(), e.Message()));
            }
        } else {
            value = ExpandText(view, view.Text());
        }
        FPages.AddItem(twoD ? TItemKind::Barcode2D : TItemKind::Barcode, rect, value, s, -1, flags);
    } else if (Is(cls, "TfrxGradientView")) {
        TItemStyle s = StyleOf(view);
        // The fill colour doubles as the start of the gradient.
        s.FillColor = PreparedColor(view.ColorProperty(u"BeginColor", clWhite));
        s.EndColor = PreparedColor(view.ColorProperty(u"EndColor", clBlack));
        s.Gradient = GradientOf(view.Property(u"Style"));
        FPages.AddItem(TItemKind::Gradient, rect, QString(), s, -1, flags);
    }
    Fire(view, "OnAfterPrint");
}

void TPageBuilder::EmitMemo(TReportObject& view, const QRectF& rect, std::uint8_t flags) {
    const TObjectPlan& plan = Plan(view);
    QString text = plan.Text;
    // The data field counts only while the memo has no text of its own. When the field cannot be
    // read, the memo stays empty but is still added with its frame.
    if (text.isEmpty() && !plan.DataField.isEmpty()) {
        Variant value;
        if (FHost.GetDataField(plan.DataSet, plan.DataField, value))
            text = FormatDisplayValue(value, view);
    } else if (plan.AllowExpressions) {
        text = ExpandText(view, text);
    }
    FPages.AddItem(TItemKind::Text, rect, text, *plan.Style, -1, flags);
}

QString TPageBuilder::ExpandText(TReportObject& view, const QString& text) {
    // Most of the work is avoided for plain text, which has no bracket to expand.
    if (!text.contains(QLatin1Char('[')) || !FReport.Script)
        return text;
    // Aggregates become numbers before the script sees the text. "[SUM(Qty, Master1)]" over 2 and
    // 3.5 turns into "[5.5]", which is then evaluated and given the view's display format.
    const QString source = FAggregates.empty() ? text : SubstituteAggregates(text, view);
    try {
        return ExpandMemoText(source, *FReport.Script, &DisplayFormatCallback, &view);
    } catch (const Exception& e) {
        Error(QStringLiteral("%1: %2").arg(view.Name(), e.Message()));
        // The whole text is dropped after an error, so no half-expanded source is printed.
        return QString();
    }
}

// ---- aggregates: SUM(expr, Band), COUNT(Band), AVG, MIN, MAX in memo texts

namespace {

// Finds NAME( ... ) calls with balanced parentheses, outside string literals.
struct TCall {
    QString Text, Name;
    QStringList Args;
};

// For "[SUM(Round(Qty, 2), Master1)]" this yields the text from SUM to its closing parenthesis,
// the name SUM and the arguments "Round(Qty, 2)" and "Master1".
QList<TCall> FindAggregateCalls(const QString& text) {
    static const char* names[] = {"SUM", "COUNT", "AVG", "MIN", "MAX"};
    QList<TCall> calls;
    for (int i = 0; i < text.size(); ++i) {
        for (const char* n : names) {
            const int len = static_cast<int>(qstrlen(n));
            if (i + len >= text.size() || text.mid(i, len).compare(QLatin1String(n), Qt::CaseInsensitive) != 0)
                continue;
            // Skips names that are the tail of a longer one, such as MYSUM.
            if (i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_')))
                continue;
            int j = i + len;
            while (j < text.size() && text[j].isSpace())
                ++j;
            if (j >= text.size() || text[j] != QLatin1Char('('))
                continue;
            int depth = 0;
            bool inString = false;
            QStringList args;
            QString current;
            int k = j;
            for (; k < text.size(); ++k) {
                const QChar c = text[k];
                // Within quotes parentheses and commas are plain characters. A doubled quote
                // switches twice and so stays inside the string.
                if (c == QLatin1Char('\'') )
                    inString = !inString;
                if (!inString && c == QLatin1Char('(')) {
                    // The outermost parenthesis is left out of the argument, inner ones are kept
                    // as part of it.
                    if (depth++ == 0)
                        continue;
                } else if (!inString && c == QLatin1Char(')')) {
                    if (--depth == 0)
                        break;
                } else if (!inString && depth == 1 && c == QLatin1Char(',')) {
                    args << current.trimmed();
                    current.clear();
                    continue;
                }
                current += c;
            }
            // The closing parenthesis was not found, so this is not taken as a call.
            if (k >= text.size())
                continue;
            args << current.trimmed();
            calls.push_back({text.mid(i, k - i + 1), QString::fromLatin1(n), args});
            // Goes on after the call, so an aggregate inside its arguments is not listed
            // separately.
            i = k;
            break;
        }
    }
    return calls;
}

} // namespace

void TPageBuilder::CollectAggregates() {
    for (TReportObject* page : FReport.Document.ReportPages())
        for (TReportObject* band : TReportDocument::Bands(*page))
            for (TReportObject* view : band->Objects()) {
                const QString text = view->Text();
                if (!text.contains(QLatin1Char('(')))
                    continue;
                for (const TCall& call : FindAggregateCalls(text)) {
                    auto a = std::make_unique<TAggregate>();
                    a->Text = call.Text;
                    a->Function = call.Name;
                    a->UsedBy = band;
                    // COUNT takes the band as its first argument, the others take an expression
                    // and then the band. value() gives an empty string for a missing argument,
                    // which Accumulate understands.
                    if (Is(call.Name, "COUNT")) {
                        a->BandName = call.Args.value(0);
                    } else {
                        a->Expression = call.Args.value(0);
                        a->BandName = call.Args.value(1);
                    }
                    FAggregates.push_back(std::move(a));
                }
            }
}

void TPageBuilder::Accumulate(const TReportObject& dataBand) {
    for (auto& a : FAggregates) {
        if (!a->BandName.isEmpty() && a->BandName.compare(dataBand.Name(), Qt::CaseInsensitive) != 0)
            continue;
        // A call that names no band follows the records of the master data bands.
        if (a->BandName.isEmpty() && dataBand.BandKind() != TBandKind::MasterData)
            continue;
        // No expression, as with COUNT, means the record itself is counted.
        if (a->Expression.isEmpty()) {
            ++a->Count;
            continue;
        }
        try {
            const Variant v = FReport.Script->Evaluate(a->Expression);
            // Nulls are left out of the count too, so AVG over 4, null and 6 is 5.
            if (VarIsNull(v))
                continue;
            const double x = v.toDouble();
            // The first value replaces the initial 0; otherwise the minimum of 5 and 8 would be 0.
            // Count is raised last because both lines test it.
            a->Min = a->Count == 0 ? x : std::min(a->Min, x);
            a->Max = a->Count == 0 ? x : std::max(a->Max, x);
            a->Sum += x;
            ++a->Count;
        } catch (const Exception& e) {
            Error(QStringLiteral("%1: %2").arg(a->Text, e.Message()));
        }
    }
}

void TPageBuilder::ResetAggregatesUsedBy(const TReportObject& band) {
    for (auto& a : FAggregates)
        if (a->UsedBy == &band) {
            // With Count at 0 the next value seeds Min and Max again.
            a->Sum = a->Min = a->Max = 0;
            a->Count = 0;
        }
}

QString TPageBuilder::SubstituteAggregates(const QString& text, const TReportObject& view) {
    QString out = text;
    // Matches on the band that holds the view, since the same call text in another band has its
    // own running total.
    for (auto& a : FAggregates)
        if (a->UsedBy == view.Parent() && out.contains(a->Text)) {
            const Variant v = a->Value();
            // Written with '.' and up to 15 digits because the result becomes script source; the
            // view's own separators are applied later, by the display format.
            out.replace(a->Text, v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                                                 : v.toString());
        }
    return out;
}
