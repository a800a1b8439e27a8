#pragma once
// The template object model. Every element of a template is a TReportObject:
// its class name (the file's element name), its properties as an ordered list
// of (name, raw text) exactly as read, and its children in stored order.
// Typed accessors parse on demand and typed setters write a canonical form,
// so that reading and writing a template loses nothing.

#include "ReportValues.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

struct TReportProperty {
    QString Name;
    QString Value;
    bool operator==(const TReportProperty&) const = default;
};

enum class TObjectKind {
    Report,     // the root
    Page,       // report, data, dialog and dot-matrix pages
    Band,
    View,       // anything drawn: memos, lines, shapes, pictures, barcodes...
    Control,    // controls of a dialog page
    Component,  // data components on the data page
    Collection, // Datasets, Variables, Styles, Formats
    Item,       // an <item> of a collection
    Inherited,  // an <inherited> element not resolved against its parent
    Other
};

enum class TBandKind {
    None,
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,
    Footer,
    MasterData,
    DetailData,
    SubdetailData,
    DataBand4,
    DataBand5,
    DataBand6,
    GroupHeader,
    GroupFooter,
    Child,
    ColumnHeader,
    ColumnFooter,
    Overlay
};

enum class THAlign { Left, Right, Center, Block };
enum class TVAlign { Top, Bottom, Center };

enum TFontStyleBits { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TFrameSideBits { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8, ftAll = 15 };

struct TReportFont {
    QString Name = QStringLiteral("Arial");
    int Height = -13; // negative: character height in pixels
    int Style = 0;    // TFontStyleBits
    TReportColor Color = clBlack;
    int Charset = 1;  // 1 = default character set
    int PixelSize() const { return Height < 0 ? -Height : Height; }
    double PointSize() const { return PixelSize() * 0.75; }
    bool Bold() const { return (Style & fsBold) != 0; }
    bool Italic() const { return (Style & fsItalic) != 0; }
    bool Underline() const { return (Style & fsUnderline) != 0; }
    bool StrikeOut() const { return (Style & fsStrikeOut) != 0; }
    bool operator==(const TReportFont&) const = default;
};

struct TReportFrame {
    int Typ = 0; // TFrameSideBits
    double Width = 1.0;
    TReportColor Color = clBlack;
    QString Style = QStringLiteral("fsSolid"); // fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble
    bool Left() const { return (Typ & ftLeft) != 0; }
    bool Right() const { return (Typ & ftRight) != 0; }
    bool Top() const { return (Typ & ftTop) != 0; }
    bool Bottom() const { return (Typ & ftBottom) != 0; }
    bool operator==(const TReportFrame&) const = default;
};

TObjectKind ObjectKindOf(const QString& className);
TBandKind BandKindOf(const QString& className);
bool IsDataBandKind(TBandKind kind);

class TReportObject {
public:
    explicit TReportObject(QString className);
    ~TReportObject();
    TReportObject(const TReportObject&) = delete;
    TReportObject& operator=(const TReportObject&) = delete;

    std::unique_ptr<TReportObject> Clone() const; // deep copy without parent

    const QString& ClassName() const { return FClassName; }
    void SetClassName(const QString& className);
    TReportObject* Parent() const { return FParent; }
    TObjectKind Kind() const { return FKind; }
    TBandKind BandKind() const { return FBandKind; }
    bool IsBand() const { return FKind == TObjectKind::Band; }
    bool IsPage() const { return FKind == TObjectKind::Page; }
    bool IsReportPage() const;
    bool IsView() const { return FKind == TObjectKind::View; }
    // Pages, bands, views, controls and components; not collections or their items.
    bool IsObject() const;

    QString Name() const { return Property(u"Name"); }
    void SetName(const QString& name) { SetProperty(QStringLiteral("Name"), name); }

    // --- properties (names compare case-insensitively, order is kept)
    const QList<TReportProperty>& Properties() const { return FProperties; }
    bool HasProperty(QStringView name) const;
    QString Property(QStringView name, const QString& defaultValue = QString()) const;
    void SetProperty(const QString& name, const QString& value); // in place, or appended
    bool RemoveProperty(QStringView name);
    void ClearProperties() { FProperties.clear(); }

    // Absent or unreadable values give the default.
    double RealProperty(QStringView name, double defaultValue = 0.0) const;
    std::int64_t IntProperty(QStringView name, std::int64_t defaultValue = 0) const;
    bool BoolProperty(QStringView name, bool defaultValue = false) const;
    TReportColor ColorProperty(QStringView name, TReportColor defaultValue = clBlack) const;
    void SetRealProperty(const QString& name, double value);
    void SetIntProperty(const QString& name, std::int64_t value);
    void SetBoolProperty(const QString& name, bool value);

    // --- children, in stored order
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TReportObject* Child(int index) const;
    std::vector<TReportObject*> Children() const;
    // Children that are objects (pages, bands, views...), without collections.
    std::vector<TReportObject*> Objects() const;
    TReportObject* AddChild(std::unique_ptr<TReportObject> child);
    TReportObject* InsertChild(int index, std::unique_ptr<TReportObject> child);
    TReportObject* CreateChild(const QString& className, const QString& name = QString());
    std::unique_ptr<TReportObject> TakeChild(int index);
    int IndexOfChild(const TReportObject* child) const;
    TReportObject* FindChild(QStringView name) const;          // direct children
    TReportObject* FindChildByClass(QStringView className) const;
    TReportObject* FindObject(QStringView name) const;         // this and below
    // Character data found inside the element (templates have none as a rule).
    QString InnerText;

    // --- geometry in report units (pixels at 96 dpi), relative to the parent
    double Left() const { return RealProperty(u"Left"); }
    double Top() const { return RealProperty(u"Top"); }
    double Width() const { return RealProperty(u"Width"); }
    double Height() const { return RealProperty(u"Height"); }
    void SetLeft(double v) { SetRealProperty(QStringLiteral("Left"), v); }
    void SetTop(double v) { SetRealProperty(QStringLiteral("Top"), v); }
    void SetWidth(double v) { SetRealProperty(QStringLiteral("Width"), v); }
    void SetHeight(double v) { SetRealProperty(QStringLiteral("Height"), v); }
    QRectF Bounds() const { return QRectF(Left(), Top(), Width(), Height()); }

    // --- look
    bool HasOwnFont() const;
    TReportFont Font() const;          // own Font.* values over the defaults
    TReportFont EffectiveFont() const; // parent's font when this object has none
    void SetFont(const TReportFont& font);
    TReportFrame Frame() const;
    void SetFrame(const TReportFrame& frame);
    THAlign HAlign() const;
    TVAlign VAlign() const;
    void SetHAlign(THAlign align);
    void SetVAlign(TVAlign align);
    int Rotation() const { return static_cast<int>(IntProperty(u"Rotation")); }
    void SetRotation(int degrees);
    TReportColor Color() const { return ColorProperty(u"Color", clNone); }
    bool Visible() const { return BoolProperty(u"Visible", true); }

    // --- text and data
    // "Text", or the legacy "Memo.Text".
    QString Text() const;
    void SetText(const QString& text);
    QString DataSet() const { return Property(u"DataSet"); }
    QString DataSetName() const { return Property(u"DataSetName"); }
    QString DataField() const { return Property(u"DataField"); }
    void SetDataSet(const QString& dataSet, const QString& dataSetName);
    void SetDataField(const QString& field) { SetProperty(QStringLiteral("DataField"), field); }
    // Event handler name of an "On..." property, empty when none.
    QString EventHandler(QStringView event) const { return Property(event); }

    // Same class, properties (order included), text and children.
    bool SameTree(const TReportObject& other, QString* difference = nullptr) const;

private:
    int IndexOfProperty(QStringView name) const;
    void UpdateKind();

    QString FClassName;
    TObjectKind FKind = TObjectKind::Other;
    TBandKind FBandKind = TBandKind::None;
    TReportObject* FParent = nullptr;
    QList<TReportProperty> FProperties;
    std::vector<std::unique_ptr<TReportObject>> FChildren;
};
