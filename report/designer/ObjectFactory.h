#pragma once
// New pages, bands and views with the designer's defaults and fresh names.

#include "DesignerSettings.h"
#include "ReportDocument.h"

#include <QString>

#include <memory>
#include <vector>

struct TObjectKindInfo {
    const char* ClassName; // as the file format names it
    const char* BaseName;  // names are BaseName + a number
    const char* TextName;  // caption in the designer's texts
};

// Every band kind the engine knows, in menu order.
const std::vector<TObjectKindInfo>& BandKinds();
// Every view kind the engine draws, in toolbar order.
const std::vector<TObjectKindInfo>& ViewKinds();
const TObjectKindInfo* KindInfoOf(const QString& className);
QString CaptionOf(const TReportObject& object); // band caption / object label

// The first free name BaseName1, BaseName2... in the whole document.
QString UniqueName(const TReportDocument& doc, const QString& baseName);

// A report with one page, as "New" makes it.
void InitNewReport(TReportDocument& doc, const TDesignerSettings& settings);
std::unique_ptr<TReportObject> NewPage(const TReportDocument& doc, const TDesignerSettings& settings);
// A band of the page's printable width, below the page's lowest band.
std::unique_ptr<TReportObject> NewBand(const TReportDocument& doc, const TReportObject& page, const QString& className);
// A view of the kind at (left, top) of its parent, in report units.
std::unique_ptr<TReportObject> NewView(const TReportDocument& doc, const QString& className, double left,
                                       double top, const TDesignerSettings& settings);
// A memo bound to a field: Text [dataset."Field"].
std::unique_ptr<TReportObject> NewFieldMemo(const TReportDocument& doc, const TReportDatasetRef& dataset,
                                            const QString& field, double left, double top,
                                            const TDesignerSettings& settings);

// Geometry of a page in report units.
struct TPageGeometry {
    double PaperWidth = 0, PaperHeight = 0;    // units
    double Left = 0, Top = 0, Right = 0, Bottom = 0; // margins, units
    double PrintWidth() const { return PaperWidth - Left - Right; }
};
TPageGeometry PageGeometryOf(const TReportObject& page);
