/*
 * Implements the template tree node: a class name, an ordered property list and owned children,
 * each child pointing back to its parent. Property values stay as text; typed getters look the
 * text up and parse it at each call, and setters format a value and pass it to SetProperty. The
 * class name is sorted once into an object kind and a band kind, which the searches and filters
 * then rely on. Children enter through InsertChild and leave through TakeChild, the two places
 * that keep the parent pointer in step with ownership.
 */
#include "ReportObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct TBandClass {
    const char* ClassName;
    TBandKind Kind;
};

// ObjectKindOf also depends on this table: a class listed here becomes a band, and one left out
// falls through to its later name patterns.
constexpr TBandClass kBandClasses[] = {
    {"TfrxReportTitle", TBandKind::ReportTitle},   {"TfrxReportSummary", TBandKind::ReportSummary},
    {"TfrxPageHeader", TBandKind::PageHeader},     {"TfrxPageFooter", TBandKind::PageFooter},
    {"TfrxHeader", TBandKind::Header},             {"TfrxFooter", TBandKind::Footer},
    {"TfrxMasterData", TBandKind::MasterData},     {"TfrxDetailData", TBandKind::DetailData},
    {"TfrxSubdetailData", TBandKind::SubdetailData}, {"TfrxDataBand4", TBandKind::DataBand4},
    {"TfrxDataBand5", TBandKind::DataBand5},       {"TfrxDataBand6", TBandKind::DataBand6},
    {"TfrxGroupHeader", TBandKind::GroupHeader},   {"TfrxGroupFooter", TBandKind::GroupFooter},
    {"TfrxChild", TBandKind::Child},               {"TfrxColumnHeader", TBandKind::ColumnHeader},
    {"TfrxColumnFooter", TBandKind::ColumnFooter}, {"TfrxOverlay", TBandKind::Overlay},
};

} // namespace

// None doubles as the answer for a class that is not a band.
TBandKind BandKindOf(const QString& className)
{
    for (const auto& b : kBandClasses)
        if (className.compare(QLatin1String(b.ClassName), Qt::CaseInsensitive) == 0)
            return b.Kind;
    return TBandKind::None;
}

bool IsDataBandKind(TBandKind kind)
{
    switch (kind) {
    case TBandKind::MasterData:
    case TBandKind::DetailData:
    case TBandKind::SubdetailData:
    case TBandKind::DataBand4:
    case TBandKind::DataBand5:
    case TBandKind::DataBand6:
        return true;
    default:
        return false;
    }
}

// The order of the tests matters, because exact names must be tried before the suffix and prefix
// patterns. TfrxMasterData also starts with Tfrx, and would become a Component if the prefix test
// came first. TfrxMemoView passes the exact tests and is a View by its ending.
TObjectKind ObjectKindOf(const QString& className)
{
    const auto is = [&](const char* s) { return className.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    if (is("TfrxReport"))
        return TObjectKind::Report;
    if (is("TfrxReportPage") || is("TfrxDataPage") || is("TfrxDialogPage") || is("TfrxDMPPage"))
        return TObjectKind::Page;
    if (BandKindOf(className) != TBandKind::None)
        return TObjectKind::Band;
    if (is("Datasets") || is("Variables") || is("Styles") || is("Formats"))
        return TObjectKind::Collection;
    if (is("item"))
        return TObjectKind::Item;
    if (is("inherited"))
        return TObjectKind::Inherited;
    // The combo box does not end in Control, so it needs its own test to avoid being taken for a
    // Component.
    if (className.endsWith(QLatin1String("Control"), Qt::CaseInsensitive) || is("TfrxDBLookupComboBox"))
        return TObjectKind::Control;
    // Table parts and subreports lack the View ending and are named one by one for the same
    // reason.
    if (className.endsWith(QLatin1String("View"), Qt::CaseInsensitive) || is("TfrxTableObject")
        || is("TfrxTableColumn") || is("TfrxTableRow") || is("TfrxTableCell") || is("TfrxSubreport"))
        return TObjectKind::View;
    if (className.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive))
        return TObjectKind::Component;
    return TObjectKind::Other;
}

TReportObject::TReportObject(QString className) : FClassName(std::move(className))
{
    UpdateKind();
}

TReportObject::~TReportObject() = default;

// Both kinds are cached copies derived from FClassName, so every change of the class name must be
// followed by this call.
void TReportObject::UpdateKind()
{
    FKind = ObjectKindOf(FClassName);
    FBandKind = BandKindOf(FClassName);
}

void TReportObject::SetClassName(const QString& className)
{
    FClassName = className;
    UpdateKind();
}

// Children are attached through AddChild so that their parent pointers refer to the copy, not to
// the source. The kinds are worked out again by the constructor. The copying recurses, so its
// stack use grows with the depth of the tree.
std::unique_ptr<TReportObject> TReportObject::Clone() const
{
    auto copy = std::make_unique<TReportObject>(FClassName);
    copy->FProperties = FProperties;
    copy->InnerText = InnerText;
    for (const auto& c : FChildren)
        copy->AddChild(c->Clone());
    return copy;
}

// Tests the class name because the Page kind also covers data and dialog pages.
bool TReportObject::IsReportPage() const
{
    return FClassName.compare(QLatin1String("TfrxReportPage"), Qt::CaseInsensitive) == 0
        || FClassName.compare(QLatin1String("TfrxDMPPage"), Qt::CaseInsensitive) == 0;
}

// Defined by exclusion, so the report root, unresolved inherited elements and unknown classes
// count as objects too.
bool TReportObject::IsObject() const
{
    return FKind != TObjectKind::Collection && FKind != TObjectKind::Item;
}

// Finds the first match in stored order. If a name occurs twice, reads, writes and removals all
// act on the first one.
int TReportObject::IndexOfProperty(QStringView name) const
{
    for (int i = 0; i < FProperties.size(); ++i)
        if (SameName(FProperties[i].Name, name))
            return i;
    return -1;
}

bool TReportObject::HasProperty(QStringView name) const
{
    return IndexOfProperty(name) >= 0;
}

// The default is for an absent property only; one stored with an empty value returns that empty
// value.
QString TReportObject::Property(QStringView name, const QString& defaultValue) const
{
    const int i = IndexOfProperty(name);
    return i >= 0 ? FProperties[i].Value : defaultValue;
}

// An existing entry keeps its position and its stored spelling. Writing Font.Name over a stored
// font.name changes the value but leaves the name in lower case.
void TReportObject::SetProperty(const QString& name, const QString& value)
{
    const int i = IndexOfProperty(name);
    if (i >= 0)
        FProperties[i].Value = value;
    else
        FProperties.append({name, value});
}

bool TReportObject::RemoveProperty(QStringView name)
{
    const int i = IndexOfProperty(name);
    if (i < 0)
        return false;
    FProperties.removeAt(i);
    return true;
}

// An absent property and text that cannot be parsed take separate paths to the same default, so a
// caller cannot tell them apart.
double TReportObject::RealProperty(QStringView name, double defaultValue) const
{
    const int i = IndexOfProperty(name);
    if (i < 0)
        return defaultValue;
    return ParseReportReal(FProperties[i].Value).value_or(defaultValue);
}

std::int64_t TReportObject::IntProperty(QStringView name, std::int64_t defaultValue) const
{
    const int i = IndexOfProperty(name);
    if (i < 0)
        return defaultValue;
    return ParseReportInt(FProperties[i].Value).value_or(defaultValue);
}

bool TReportObject::BoolProperty(QStringView name, bool defaultValue) const
{
    const int i = IndexOfProperty(name);
    if (i < 0)
        return defaultValue;
    return ParseReportBool(FProperties[i].Value).value_or(defaultValue);
}

TReportColor TReportObject::ColorProperty(QStringView name, TReportColor defaultValue) const
{
    const int i = IndexOfProperty(name);
    if (i < 0)
        return defaultValue;
    const auto v = ParseReportInt(FProperties[i].Value);
    // The range is checked in 64 bits before narrowing. It spans the signed and unsigned 32-bit
    // ranges together, so -1 and 4294967295 both pass and give the same 32 bits, while 4294967296
    // yields the default.
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::uint32_t>::max())
        return defaultValue;
    // Written as signed, but an unsigned spelling of a system colour is the same colour.
    return static_cast<TReportColor>(static_cast<std::uint32_t>(*v));
}

void TReportObject::SetRealProperty(const QString& name, double value)
{
    SetProperty(name, FormatReportReal(value));
}

void TReportObject::SetIntProperty(const QString& name, std::int64_t value)
{
    SetProperty(name, QString::number(value));
}

void TReportObject::SetBoolProperty(const QString& name, bool value)
{
    SetProperty(name, FormatReportBool(value));
}

// An index out of range gives null, not an error.
TReportObject* TReportObject::Child(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return FChildren[static_cast<size_t>(index)].get();
}

// The vector is a snapshot, so children can be added or taken while a caller loops over it. The
// pointers in it are still borrowed, and one to a deleted child dangles.
std::vector<TReportObject*> TReportObject::Children() const
{
    std::vector<TReportObject*> out;
    out.reserve(FChildren.size());
    for (const auto& c : FChildren)
        out.push_back(c.get());
    return out;
}

std::vector<TReportObject*> TReportObject::Objects() const
{
    std::vector<TReportObject*> out;
    for (const auto& c : FChildren)
        if (c->IsObject())
            out.push_back(c.get());
    return out;
}

TReportObject* TReportObject::AddChild(std::unique_ptr<TReportObject> child)
{
    return InsertChild(ChildCount(), std::move(child));
}

// Takes ownership and returns a borrowed pointer, or null for a null child. The pointer survives
// later insertions, since the vector moves only the owning pointers and not the nodes.
TReportObject* TReportObject::InsertChild(int index, std::unique_ptr<TReportObject> child)
{
    if (!child)
        return nullptr;
    // A bad index appends instead of failing: with three children, both -1 and 5 become 3.
    if (index < 0 || index > ChildCount())
        index = ChildCount();
    child->FParent = this;
    // The raw pointer must be read first, because child is null once it has been moved into the
    // vector.
    auto* raw = child.get();
    FChildren.insert(FChildren.begin() + index, std::move(child));
    return raw;
}

TReportObject* TReportObject::CreateChild(const QString& className, const QString& name)
{
    auto child = std::make_unique<TReportObject>(className);
    // An unnamed child gets no Name property at all, rather than an empty one.
    if (!name.isEmpty())
        child->SetName(name);
    return AddChild(std::move(child));
}

// Passes ownership to the caller, and ignoring the result deletes the whole subtree. Later
// children move down by one index.
std::unique_ptr<TReportObject> TReportObject::TakeChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    // The child is moved out before the erase, which would otherwise destroy it.
    auto child = std::move(FChildren[static_cast<size_t>(index)]);
    FChildren.erase(FChildren.begin() + index);
    // Without this the detached node would keep pointing at its former parent, and EffectiveFont
    // would still inherit from it.
    child->FParent = nullptr;
    return child;
}

// Compares addresses, not contents, and gives -1 for a node that is not a direct child. TakeChild
// answers that -1 with null.
int TReportObject::IndexOfChild(const TReportObject* child) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

TReportObject* TReportObject::FindChild(QStringView name) const
{
    // An object without a Name reads as empty text, so an empty search would match the first
    // unnamed one.
    if (name.isEmpty())
        return nullptr;
    // Items of collections have a Name as well, and the IsObject test keeps a style or variable
    // from being returned as an object.
    for (const auto& c : FChildren)
        if (c->IsObject() && SameName(c->Property(u"Name"), name))
            return c.get();
    return nullptr;
}

TReportObject* TReportObject::FindChildByClass(QStringView className) const
{
    for (const auto& c : FChildren)
        if (SameName(c->FClassName, className))
            return c.get();
    return nullptr;
}

// Searches depth first with parents before children, so the first match in stored order is
// returned. Collections and items are never returned, but their children are still visited.
TReportObject* TReportObject::FindObject(QStringView name) const
{
    if (name.isEmpty())
        return nullptr;
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<const TReportObject*> stack{this};
    while (!stack.empty()) {
        const TReportObject* o = stack.back();
        stack.pop_back();
        if (o->IsObject() && SameName(o->Property(u"Name"), name))
            return const_cast<TReportObject*>(o);
        // Pushed in reverse so that the first child is popped first. For children A and B the
        // stack receives B, then A, and everything below A is searched before B.
        for (auto it = o->FChildren.rbegin(); it != o->FChildren.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

// A single Font.* property is enough to count. ParentFont does not start with that prefix and has
// no effect here.
bool TReportObject::HasOwnFont() const
{
    for (const auto& p : FProperties)
        if (p.Name.startsWith(QLatin1String("Font."), Qt::CaseInsensitive))
            return true;
    return false;
}

TReportFont TReportObject::Font() const
{
    TReportFont f;
    f.Name = Property(u"Font.Name", f.Name);
    // The clamp is done in 64 bits, so a huge stored number cannot wrap when it is narrowed to
    // int.
    f.Height = static_cast<int>(std::clamp<std::int64_t>(IntProperty(u"Font.Height", f.Height), -10000, 10000));
    // Keeps the four defined style bits: a stored 19 becomes 3, which is bold and italic.
    f.Style = static_cast<int>(IntProperty(u"Font.Style", f.Style) & 15);
    f.Color = ColorProperty(u"Font.Color", f.Color);
    f.Charset = static_cast<int>(IntProperty(u"Font.Charset", f.Charset) & 255);
    return f;
}

// Climbs to the nearest object with any Font.* property and takes its font whole. Values missing
// there come from the defaults, not from ancestors further up: a memo without a font, in a band
// that stores only a Font.Height of -19, gets Arial at -19. The stored ParentFont value is not
// consulted.
TReportFont TReportObject::EffectiveFont() const
{
    const TReportObject* o = this;
    while (o) {
        if (o->HasOwnFont() || !o->FParent)
            return o->Font();
        o = o->FParent;
    }
    return TReportFont();
}

// All five values are written even when they equal the defaults, so HasOwnFont is true afterwards
// and EffectiveFont stops here.
void TReportObject::SetFont(const TReportFont& font)
{
    SetIntProperty(QStringLiteral("Font.Charset"), font.Charset);
    SetIntProperty(QStringLiteral("Font.Color"), font.Color);
    SetIntProperty(QStringLiteral("Font.Height"), font.Height);
    SetProperty(QStringLiteral("Font.Name"), font.Name);
    SetIntProperty(QStringLiteral("Font.Style"), font.Style);
    SetBoolProperty(QStringLiteral("ParentFont"), false);
}

TReportFrame TReportObject::Frame() const
{
    TReportFrame f;
    f.Typ = static_cast<int>(IntProperty(u"Frame.Typ", 0) & 15);
    f.Width = RealProperty(u"Frame.Width", f.Width);
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // falls back to 1.0 along with negative and oversized widths.
    if (!(f.Width >= 0.0 && f.Width <= 1000.0))
        f.Width = 1.0;
    f.Color = ColorProperty(u"Frame.Color", f.Color);
    f.Style = Property(u"Frame.Style", f.Style);
    return f;
}

// Dropping a property relies on Frame supplying the same value when it is absent, so the defaults
// here and in TReportFrame must change together. The sides are written even when they are 0.
void TReportObject::SetFrame(const TReportFrame& frame)
{
    SetIntProperty(QStringLiteral("Frame.Typ"), frame.Typ);
    // The defaults are not written, as the designer does.
    if (frame.Width != 1.0)
        SetRealProperty(QStringLiteral("Frame.Width"), frame.Width);
    else
        RemoveProperty(u"Frame.Width");
    if (frame.Color != clBlack)
        SetIntProperty(QStringLiteral("Frame.Color"), frame.Color);
    else
        RemoveProperty(u"Frame.Color");
    if (frame.Style != QLatin1String("fsSolid"))
        SetProperty(QStringLiteral("Frame.Style"), frame.Style);
    else
        RemoveProperty(u"Frame.Style");
}

// A missing or unknown value reads as Left, which is why SetHAlign can store Left by removing the
// property.
THAlign TReportObject::HAlign() const
{
    const QString v = Property(u"HAlign");
    if (SameName(v, u"haRight"))
        return THAlign::Right;
    if (SameName(v, u"haCenter"))
        return THAlign::Center;
    if (SameName(v, u"haBlock"))
        return THAlign::Block;
    return THAlign::Left;
}

TVAlign TReportObject::VAlign() const
{
    const QString v = Property(u"VAlign");
    if (SameName(v, u"vaBottom"))
        return TVAlign::Bottom;
    if (SameName(v, u"vaCenter"))
        return TVAlign::Center;
    return TVAlign::Top;
}

void TReportObject::SetHAlign(THAlign align)
{
    switch (align) {
    case THAlign::Left: RemoveProperty(u"HAlign"); break;
    case THAlign::Right: SetProperty(QStringLiteral("HAlign"), QStringLiteral("haRight")); break;
    case THAlign::Center: SetProperty(QStringLiteral("HAlign"), QStringLiteral("haCenter")); break;
    case THAlign::Block: SetProperty(QStringLiteral("HAlign"), QStringLiteral("haBlock")); break;
    }
}

// Top is stored as an absent property, matching what VAlign returns when it finds none.
void TReportObject::SetVAlign(TVAlign align)
{
    switch (align) {
    case TVAlign::Top: RemoveProperty(u"VAlign"); break;
    case TVAlign::Bottom: SetProperty(QStringLiteral("VAlign"), QStringLiteral("vaBottom")); break;
    case TVAlign::Center: SetProperty(QStringLiteral("VAlign"), QStringLiteral("vaCenter")); break;
    }
}

void TReportObject::SetRotation(int degrees)
{
    // A zero is not added where no rotation was stored, but an existing value is overwritten with
    // 0 rather than removed.
    if (degrees == 0 && !HasProperty(u"Rotation"))
        return;
    SetIntProperty(QStringLiteral("Rotation"), degrees);
}

QString TReportObject::Text() const
{
    const int i = IndexOfProperty(u"Text");
    // Presence decides, not content: an empty Text still hides a filled Memo.Text.
    if (i >= 0)
        return FProperties[i].Value;
    return Property(u"Memo.Text");
}

// Writes to the property that Text reads, so a set value is the one returned next. If both names
// are present, Text is updated and Memo.Text stays unchanged.
void TReportObject::SetText(const QString& text)
{
    // An object read with the legacy name keeps it.
    if (!HasProperty(u"Text") && HasProperty(u"Memo.Text"))
        SetProperty(QStringLiteral("Memo.Text"), text);
    else
        SetProperty(QStringLiteral("Text"), text);
}

void TReportObject::SetDataSet(const QString& dataSet, const QString& dataSetName)
{
    SetProperty(QStringLiteral("DataSet"), dataSet);
    SetProperty(QStringLiteral("DataSetName"), dataSetName);
}

// Walks both trees in step with an explicit stack of node pairs and stops at the first mismatch.
// Comparison is exact, so a change of case or of property order counts as a difference, unlike in
// the lookups. When the trees match, the difference text is left untouched.
bool TReportObject::SameTree(const TReportObject& other, QString* difference) const
{
    struct TPair {
        const TReportObject* A;
        const TReportObject* B;
        // Location of the pair, built from the first tree's class and object names, for example
        // TfrxReport/TfrxReportPage:Page1.
        QString Path;
    };
    std::vector<TPair> stack{{this, &other, FClassName}};
    auto differ = [&](const QString& what) {
        if (difference)
            *difference = what;
        return false;
    };
    while (!stack.empty()) {
        // Must be a copy, since the pop destroys the stack entry and the pushes below may move the
        // storage.
        const TPair p = stack.back();
        stack.pop_back();
        if (p.A->FClassName != p.B->FClassName)
            return differ(p.Path + QStringLiteral(": classe %1 / %2").arg(p.A->FClassName, p.B->FClassName));
        if (p.A->FProperties.size() != p.B->FProperties.size())
            return differ(p.Path + QStringLiteral(": %1 / %2 proprietà")
                                       .arg(p.A->FProperties.size())
                                       .arg(p.B->FProperties.size()));
        // The sizes are known to be equal here, so one index serves both lists. The four texts are
        // filled in by a single arg call, which keeps a percent sign inside a value from being
        // taken for a placeholder.
        for (int i = 0; i < p.A->FProperties.size(); ++i)
            if (p.A->FProperties[i] != p.B->FProperties[i])
                return differ(p.Path + QStringLiteral(": proprietà %1=\"%2\" / %3=\"%4\"")
                                           .arg(p.A->FProperties[i].Name, p.A->FProperties[i].Value,
                                                p.B->FProperties[i].Name, p.B->FProperties[i].Value));
        if (p.A->InnerText != p.B->InnerText)
            return differ(p.Path + QStringLiteral(": testo interno diverso"));
        if (p.A->FChildren.size() != p.B->FChildren.size())
            return differ(p.Path + QStringLiteral(": %1 / %2 figli")
                                       .arg(p.A->FChildren.size())
                                       .arg(p.B->FChildren.size()));
        // Equal child counts were checked just above, so the index is valid on both sides. The
        // last child pushed is compared first, so with several differences the one reported need
        // not be the first in stored order.
        for (size_t i = 0; i < p.A->FChildren.size(); ++i) {
            const auto* a = p.A->FChildren[i].get();
            stack.push_back({a, p.B->FChildren[i].get(),
                             p.Path + QLatin1Char('/') + a->FClassName
                                 + (a->Name().isEmpty() ? QString() : QLatin1Char(':') + a->Name())});
        }
    }
    return true;
}
