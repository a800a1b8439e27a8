/*
 * Builds new pages, bands and views with default properties and free names, and supplies captions
 * and page measurements. Two static tables link a class name to its base name and caption text,
 * and the builders look up their class there. The builders read the document only to find a free
 * name and hand the object to the caller without inserting it. An object must therefore be added
 * before the next one with the same base name is built, or both get the same name. Page properties
 * are in millimetres, while bands and views use report units, converted with fr1mm and fr1cm.
 */
#include "ObjectFactory.h"

#include "DesignerTexts.h"

#include <algorithm>

const std::vector<TObjectKindInfo>& BandKinds()
{
    // Built at the first call and kept until the program ends, so the row pointers KindInfoOf
    // hands out stay valid. The underscore in "DataBand4_" separates the number from the 4: the
    // first such band is DataBand4_1 and not DataBand41.
    static const std::vector<TObjectKindInfo> kinds = {
        {"TfrxReportTitle", "ReportTitle", "dsgBndReportTitle"},
        {"TfrxReportSummary", "ReportSummary", "dsgBndReportSummary"},
        {"TfrxPageHeader", "PageHeader", "dsgBndPageHeader"},
        {"TfrxPageFooter", "PageFooter", "dsgBndPageFooter"},
        {"TfrxHeader", "Header", "dsgBndHeader"},
        {"TfrxFooter", "Footer", "dsgBndFooter"},
        {"TfrxMasterData", "MasterData", "dsgBndMasterData"},
        {"TfrxDetailData", "DetailData", "dsgBndDetailData"},
        {"TfrxSubdetailData", "SubdetailData", "dsgBndSubdetailData"},
        {"TfrxDataBand4", "DataBand4_", "dsgBndDataBand4"},
        {"TfrxDataBand5", "DataBand5_", "dsgBndDataBand5"},
        {"TfrxDataBand6", "DataBand6_", "dsgBndDataBand6"},
        {"TfrxGroupHeader", "GroupHeader", "dsgBndGroupHeader"},
        {"TfrxGroupFooter", "GroupFooter", "dsgBndGroupFooter"},
        {"TfrxChild", "Child", "dsgBndChild"},
        {"TfrxColumnHeader", "ColumnHeader", "dsgBndColumnHeader"},
        {"TfrxColumnFooter", "ColumnFooter", "dsgBndColumnFooter"},
        {"TfrxOverlay", "Overlay", "dsgBndOverlay"},
    };
    return kinds;
}

// Sizes and starting properties for these classes are set in NewView. A class added here without a
// case there gets a box of 2.5 by 0.5 cm and no further properties.
const std::vector<TObjectKindInfo>& ViewKinds()
{
    static const std::vector<TObjectKindInfo> kinds = {
        {"TfrxMemoView", "Memo", "dsgMemo"},
        {"TfrxLineView", "Line", "dsgLine"},
        {"TfrxShapeView", "Shape", "dsgShape"},
        {"TfrxPictureView", "Picture", "dsgPicture"},
        {"TfrxBarCodeView", "BarCode", "dsgBarcode"},
        {"TfrxBarcode2DView", "Barcode2D", "dsgBarcode2D"},
        {"TfrxGradientView", "Gradient", "dsgGradient"},
    };
    return kinds;
}

// Letter case is ignored, so "tfrxmemoview" finds the memo row. A class in neither table gives
// null, which callers must test; the builders below then use a general base name.
const TObjectKindInfo* KindInfoOf(const QString& className)
{
    for (const auto* list : {&BandKinds(), &ViewKinds()})
        for (const auto& k : *list)
            if (className.compare(QLatin1String(k.ClassName), Qt::CaseInsensitive) == 0)
                return &k;
    return nullptr;
}

// A master data band MasterData1 with dataset Customers reads as the dsgBndMasterData text, then
// ": MasterData1 (Customers)". A band class missing from the tables keeps its bare name, and an
// object that is not a band shows its name, or its class name if it has none.
QString CaptionOf(const TReportObject& object)
{
    const QString name = object.Name();
    if (object.IsBand()) {
        QString caption = name;
        if (const auto* info = KindInfoOf(object.ClassName()))
            caption = DText(info->TextName) + QStringLiteral(": ") + name;
        if (IsDataBandKind(object.BandKind()) && !object.DataSetName().isEmpty())
            caption += QStringLiteral(" (") + object.DataSetName() + QLatin1Char(')');
        return caption;
    }
    return name.isEmpty() ? object.ClassName() : name;
}

// Counts up from 1 and takes the first gap: with Memo1 and Memo3 in the document the result is
// Memo2. Nothing is reserved, so a second call before the object is added returns the same name.
QString UniqueName(const TReportDocument& doc, const QString& baseName)
{
    for (int n = 1;; ++n) {
        const QString name = baseName + QString::number(n);
        if (!doc.FindObject(name))
            return name;
    }
}

// Converts a page's millimetres to report units. The page's own PaperWidth and PaperHeight are
// preferred; if either is missing or not positive, both are derived from the paper code instead.
TPageGeometry PageGeometryOf(const TReportObject& page)
{
    TPageGeometry g;
    double w = page.RealProperty(u"PaperWidth", 0), h = page.RealProperty(u"PaperHeight", 0);
    // The turn for landscape belongs inside this branch only. NewPage stores a landscape sheet
    // already turned, 210 by 297 as 297 by 210, and swapping explicit sizes again would set it
    // upright. Sizes found by paper code come upright and still need the swap.
    if (w <= 0 || h <= 0) {
        // An unknown paper code falls back to 210 by 297 mm, so the geometry never ends up with an
        // empty sheet.
        if (!PaperSizeOf(int(page.IntProperty(u"PaperSize", 9)), w, h))
            w = 210, h = 297;
        if (page.Property(u"Orientation") == QLatin1String("poLandscape"))
            std::swap(w, h);
    }
    g.PaperWidth = w * fr1mm;
    g.PaperHeight = h * fr1mm;
    g.Left = page.RealProperty(u"LeftMargin") * fr1mm;
    g.Top = page.RealProperty(u"TopMargin") * fr1mm;
    g.Right = page.RealProperty(u"RightMargin") * fr1mm;
    g.Bottom = page.RealProperty(u"BottomMargin") * fr1mm;
    return g;
}

// Discards whatever the document held and sets up the root, a data page and one report page.
// NewReport attaches the program's datasets after this call, not before, because the document is
// cleared here.
void InitNewReport(TReportDocument& doc, const TDesignerSettings& settings)
{
    doc.Clear();
    auto& root = doc.Root();
    root.SetProperty(QStringLiteral("Version"), QStringLiteral("5.6.8"));
    root.SetProperty(QStringLiteral("DotMatrixReport"), QStringLiteral("False"));
    root.SetProperty(QStringLiteral("IniFile"), QStringLiteral("\\Software\\Fast Reports"));
    root.SetProperty(QStringLiteral("PreviewOptions.Buttons"), QStringLiteral("4095"));
    root.SetProperty(QStringLiteral("PreviewOptions.Zoom"), QStringLiteral("1"));
    root.SetProperty(QStringLiteral("PrintOptions.Printer"), QStringLiteral("Default"));
    root.SetProperty(QStringLiteral("PrintOptions.PrintOnSheet"), QStringLiteral("0"));
    root.SetProperty(QStringLiteral("ReportOptions.Description.Text"), QString());
    root.SetProperty(QStringLiteral("ScriptLanguage"), settings.DefaultScriptLanguage);
    root.SetProperty(QStringLiteral("ScriptText.Text"), TReportDocument::EmptyScript());
    // The data page is made directly instead of through NewPage, since it has no paper or margins,
    // just a fixed extent of 1000 by 1000.
    auto* data = root.CreateChild(QStringLiteral("TfrxDataPage"), QStringLiteral("Data"));
    data->SetIntProperty(QStringLiteral("Height"), 1000);
    data->SetIntProperty(QStringLiteral("Left"), 0);
    data->SetIntProperty(QStringLiteral("Top"), 0);
    data->SetIntProperty(QStringLiteral("Width"), 1000);
    // The document holds only the page named Data so far, so UniqueName gives this one the name
    // Page1.
    root.AddChild(NewPage(doc, settings));
}

// Returns a page that is not yet part of the document; the caller adds it and the root then owns
// it.
std::unique_ptr<TReportObject> NewPage(const TReportDocument& doc, const TDesignerSettings& settings)
{
    auto page = std::make_unique<TReportObject>(QStringLiteral("TfrxReportPage"));
    page->SetName(UniqueName(doc, QStringLiteral("Page")));
    double w = 210, h = 297;
    PaperSizeOf(settings.DefaultPaperSize, w, h);
    const bool landscape = settings.DefaultOrientation == TPageOrientation::poLandscape;
    // The sizes are stored as the page is viewed, so landscape swaps them here and PageGeometryOf
    // can use them unchanged. Orientation is written for landscape only; the property inspector
    // shows a missing value as poPortrait.
    if (landscape) {
        std::swap(w, h);
        page->SetProperty(QStringLiteral("Orientation"), QStringLiteral("poLandscape"));
    }
    // Paper sizes and margins stay in millimetres here; PageGeometryOf multiplies them by fr1mm
    // when it needs report units.
    page->SetRealProperty(QStringLiteral("PaperWidth"), w);
    page->SetRealProperty(QStringLiteral("PaperHeight"), h);
    page->SetIntProperty(QStringLiteral("PaperSize"), settings.DefaultPaperSize);
    page->SetRealProperty(QStringLiteral("LeftMargin"), settings.DefaultLeftMargin);
    page->SetRealProperty(QStringLiteral("RightMargin"), settings.DefaultRightMargin);
    page->SetRealProperty(QStringLiteral("TopMargin"), settings.DefaultTopMargin);
    page->SetRealProperty(QStringLiteral("BottomMargin"), settings.DefaultBottomMargin);
    page->SetIntProperty(QStringLiteral("ColumnWidth"), 0);
    page->SetProperty(QStringLiteral("ColumnPositions.Text"), QString());
    page->SetProperty(QStringLiteral("HGuides.Text"), QString());
    page->SetProperty(QStringLiteral("VGuides.Text"), QString());
    return page;
}

std::unique_ptr<TReportObject> NewBand(const TReportDocument& doc, const TReportObject& page, const QString& className)
{
    // May be null for a class outside the tables; the band is then named Band1, Band2 and so on.
    const auto* info = KindInfoOf(className);
    auto band = std::make_unique<TReportObject>(className);
    band->SetName(UniqueName(doc, QString::fromLatin1(info ? info->BaseName : "Band")));
    // Finds the lowest bottom edge on the page. With bands ending at 60 and 95 the new one starts
    // at 95 + 20 = 115; on a page without bands it starts at 20.
    double top = 0;
    for (auto* other : TReportDocument::Bands(page))
        top = std::max(top, other->Top() + other->Height());
    const double captionGap = 20;
    band->SetRealProperty(QStringLiteral("Height"), 0.6 * fr1cm);
    band->SetRealProperty(QStringLiteral("Left"), 0);
    band->SetRealProperty(QStringLiteral("Top"), top + captionGap);
    // Paper width less the left and right margins: 210 mm with margins of 10 mm each gives 190 mm,
    // expressed in report units.
    band->SetRealProperty(QStringLiteral("Width"), PageGeometryOf(page).PrintWidth());
    // The kind follows from the class name given at construction, so it can be asked before the
    // band has a parent. Column and row settings are written for data bands only.
    if (IsDataBandKind(band->BandKind())) {
        band->SetIntProperty(QStringLiteral("ColumnWidth"), 0);
        band->SetIntProperty(QStringLiteral("ColumnGap"), 0);
        band->SetIntProperty(QStringLiteral("RowCount"), 1);
    }
    if (band->BandKind() == TBandKind::GroupHeader)
        band->SetProperty(QStringLiteral("Condition"), QString());
    return band;
}

namespace {

void SetDefaultFont(TReportObject& view, const TDesignerSettings& settings)
{
    // Text objects carry their own font unless the settings let them inherit it.
    if (settings.MemoParentFont)
        return;
    view.SetFont(settings.DefaultFont);
    // Goes together with the font above, just as the inspector does it when a font row is edited:
    // the object now has its own font and no longer takes its parent's.
    view.SetProperty(QStringLiteral("ParentFont"), QStringLiteral("False"));
}

} // namespace

// Works in two passes over the class: the first picks the size, the second writes the properties
// that class needs. The comparisons are case sensitive, unlike KindInfoOf, so the class name has
// to be spelled as in ViewKinds to get its own defaults.
std::unique_ptr<TReportObject> NewView(const TReportDocument& doc, const QString& className, double left,
                                       double top, const TDesignerSettings& settings)
{
    const auto* info = KindInfoOf(className);
    auto view = std::make_unique<TReportObject>(className);
    view->SetName(UniqueName(doc, QString::fromLatin1(info ? info->BaseName : "Object")));
    double width = 2.5 * fr1cm, height = 0.5 * fr1cm;
    const QString cls = className;
    // With no height the box collapses to its top edge, which makes a horizontal line of 2.5 cm.
    // The frame set further down switches on just that edge.
    if (cls == QLatin1String("TfrxLineView"))
        height = 0;
    else if (cls == QLatin1String("TfrxShapeView") || cls == QLatin1String("TfrxPictureView")
             || cls == QLatin1String("TfrxGradientView"))
        width = height = 2 * fr1cm;
    else if (cls == QLatin1String("TfrxBarCodeView"))
        width = 4 * fr1cm, height = 1.5 * fr1cm;
    else if (cls == QLatin1String("TfrxBarcode2DView"))
        width = height = 2.5 * fr1cm;
    view->SetRealProperty(QStringLiteral("Left"), left);
    view->SetRealProperty(QStringLiteral("Top"), top);
    view->SetRealProperty(QStringLiteral("Width"), width);
    view->SetRealProperty(QStringLiteral("Height"), height);
    if (cls == QLatin1String("TfrxMemoView")) {
        SetDefaultFont(*view, settings);
        view->SetText(QString());
    } else if (cls == QLatin1String("TfrxLineView")) {
        TReportFrame frame;
        frame.Typ = ftTop;
        view->SetFrame(frame);
    } else if (cls == QLatin1String("TfrxBarCodeView")) {
        // The fixed digits give a new bar code something to encode before the user enters a text
        // or an expression.
        view->SetProperty(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
        view->SetProperty(QStringLiteral("Expression"), QString());
        view->SetProperty(QStringLiteral("Text"), QStringLiteral("12345678"));
        view->SetIntProperty(QStringLiteral("Rotation"), 0);
        SetDefaultFont(*view, settings);
    } else if (cls == QLatin1String("TfrxBarcode2DView")) {
        view->SetProperty(QStringLiteral("BarType"), QStringLiteral("bcCodeQR"));
        view->SetProperty(QStringLiteral("Expression"), QString());
        view->SetProperty(QStringLiteral("Text"), QStringLiteral("12345678"));
        view->SetIntProperty(QStringLiteral("Rotation"), 0);
    } else if (cls == QLatin1String("TfrxGradientView")) {
        view->SetIntProperty(QStringLiteral("BeginColor"), clWhite);
        view->SetIntProperty(QStringLiteral("EndColor"), 11982554);
        view->SetProperty(QStringLiteral("Style"), QStringLiteral("gsHorizontal"));
    }
    return view;
}

// For dataset Customers and field Name the memo is called CustomersName, or CustomersName1 if that
// is taken, and its text is [Customers."Name"].
std::unique_ptr<TReportObject> NewFieldMemo(const TReportDocument& doc, const TReportDatasetRef& dataset,
                                            const QString& field, double left, double top,
                                            const TDesignerSettings& settings)
{
    auto memo = NewView(doc, QStringLiteral("TfrxMemoView"), left, top, settings);
    const QString base = dataset.DataSetName + field;
    // Replaces the numbered Memo name NewView has given. The plain name is tried first, because
    // UniqueName would always append a number.
    memo->SetName(doc.FindObject(base) ? UniqueName(doc, base) : base);
    memo->SetDataField(field);
    memo->SetDataSet(dataset.DataSet, dataset.DataSetName);
    // The form of arg with two values fills both places in one pass, so a "%2" inside a dataset
    // name is not mistaken for the place of the field.
    memo->SetText(QStringLiteral("[%1.\"%2\"]").arg(dataset.DataSetName, field));
    return memo;
}
