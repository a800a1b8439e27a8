/*
 * Answers a running script's questions about names, properties, methods, data fields and variables
 * from the report, its template objects and its datasets. FindObject turns a name into the address
 * of a handle, and the script passes that address back to GetProperty, SetProperty or CallMethod,
 * which resolve it before use. Template properties are stored as text, so reads convert them to
 * typed values and writes format them back. A false answer means the name is not known here.
 * Handles and cached fields hold raw pointers, so Reset must run when the template's content
 * changes.
 */
#include "ReportScriptHost.h"

#include "Report.h"
#include "ReportImpl.h"

#if QUARNEL_HAVE_MEMTABLE
#include "MemTable.h"
#endif

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

bool Is(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool InList(QStringView name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (Is(name, n))
            return true;
    return false;
}

// Properties that scripts compute with, by type.
const std::initializer_list<const char*> kRealProps = {
    "Left", "Top", "Width", "Height", "Frame.Width", "ColumnWidth", "ColumnGap", "PaperWidth",
    "PaperHeight", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "GapX", "GapY",
    "LineSpacing", "CharSpacing", "ParagraphGap", "Zoom", "PreviewOptions.Zoom"};
// This list steers both directions: TypedValue reads these properties as integers, and ValueText
// rounds a real number before storing it in one of them.
const std::initializer_list<const char*> kIntProps = {
    "Font.Height", "Font.Style", "Font.Color", "Font.Charset", "Frame.Typ", "Frame.Color", "Color",
    "Fill.BackColor", "Columns", "RowCount", "Rotation", "PaperSize", "Tag", "Shape",
    "PreviewOptions.Buttons"};
struct TBoolDefault {
    const char* Name;
    bool Value;
};
// The default serves twice: when the property is not written at all, and when its text cannot be
// read as a boolean.
constexpr TBoolDefault kBoolProps[] = {
    {"Visible", true},        {"PrintOnTop", false},     {"Stretched", false},  {"StartNewPage", false},
    {"WordWrap", true},       {"AutoWidth", false},      {"AllowHTMLTags", false}, {"HideZeros", false},
    {"SuppressRepeated", false}, {"KeepTogether", false}, {"PrintIfDetailEmpty", false},
    {"ParentFont", true},     {"Clipped", true},         {"Enabled", true},     {"DotMatrixReport", false},
    {"PrintOnFirstPage", true}, {"PrintOnLastPage", true}, {"ReprintOnNewPage", false}};

// Text in a template that a script reads back as a value of the right type.
Variant TypedValue(const TReportObject& obj, QStringView path, const QString& raw)
{
    // Text that is no number reads as 0.0, so arithmetic in a script still gets a real value.
    if (InList(path, kRealProps))
        return Variant(ParseReportReal(raw).value_or(0.0));
    if (InList(path, kIntProps)) {
        const auto v = ParseReportInt(raw);
        // Values are accepted in the signed or the unsigned 32-bit range and folded into a signed
        // int: 4294967295 becomes -1, while -1 stays -1. Anything outside both ranges reads as 0.
        if (v && *v >= INT32_MIN && *v <= UINT32_MAX)
            return Variant(static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v))));
        return Variant(0);
    }
    for (const auto& b : kBoolProps)
        if (Is(path, b.Name))
            return Variant(ParseReportBool(raw).value_or(b.Value));
    Q_UNUSED(obj);
    return Variant(raw);
}

// The value of a property that is not written because it has its default.
bool DefaultValue(const TReportObject& obj, QStringView path, Variant& value)
{
    if (InList(path, kRealProps)) {
        value = Variant(0.0);
        return true;
    }
    for (const auto& b : kBoolProps)
        if (Is(path, b.Name)) {
            value = Variant(b.Value);
            return true;
        }
    // Fonts are handled before kIntProps, which also lists Font.Height and others: tested later,
    // they would read as 0 instead of the value of the effective font. Font.Size is derived here
    // from that font, with any fraction of a point cut off.
    if (path.startsWith(QLatin1String("Font."), Qt::CaseInsensitive)) {
        const TReportFont f = obj.EffectiveFont();
        if (Is(path, "Font.Name"))
            value = f.Name;
        else if (Is(path, "Font.Height"))
            value = f.Height;
        else if (Is(path, "Font.Style"))
            value = f.Style;
        else if (Is(path, "Font.Color"))
            value = static_cast<int>(f.Color);
        else if (Is(path, "Font.Charset"))
            value = f.Charset;
        else if (Is(path, "Font.Size"))
            value = static_cast<int>(f.PointSize());
        else
            return false;
        return true;
    }
    if (InList(path, kIntProps)) {
        // The two background colours read as clNone when not written; the other integer
        // properties, Frame.Color among them, read as 0.
        value = Is(path, "Color") || Is(path, "Fill.BackColor") ? Variant(static_cast<int>(clNone)) : Variant(0);
        return true;
    }
    // These known text properties read as an empty string when not written, so a script can test
    // them without an error.
    if (InList(path, {"Text", "Memo.Text", "Name", "DataField", "DataSetName", "Caption", "Hint"})) {
        value = QString();
        return true;
    }
    // False tells the caller that the name is no known property, and GetProperty then goes on to
    // look for a child object.
    return false;
}

QString ValueText(QStringView path, const Variant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return FormatReportBool(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        // A script's division gives a real even where the template needs an integer, so 2.6
        // assigned to Columns is stored as 3. Elsewhere the fraction is kept.
        if (InList(path, kIntProps))
            return QString::number(qRound64(value.toDouble()));
        return FormatReportReal(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

// A variable's value is an expression; a quoted literal or a number is read here.
Variant VariableValue(const QString& raw)
{
    const QString t = raw.trimmed();
    // Strips the outer quotes and halves doubled ones, so 'It''s' gives It's. The size test keeps
    // a lone quote from counting as both the opening and the closing one.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return Variant(t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    // Text with a point or a comma is left to the real-number test below, so that a fraction is
    // not lost: 12 gives an integer, 12.5 a real.
    if (const auto i = ParseReportInt(t); i && !t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char(',')))
        return Variant(static_cast<qlonglong>(*i));
    if (const auto r = ParseReportReal(t))
        return Variant(*r);
    // Any other expression is returned as written, not evaluated, with its outer spaces kept.
    return Variant(raw);
}

Variant Ref(void* object)
{
#if QUARNEL_HAVE_SCRIPT
    return TScript::ObjectRef(object);
#else
    Q_UNUSED(object);
    return Variant();
#endif
}

bool IsRef(const Variant& v)
{
#if QUARNEL_HAVE_SCRIPT
    return TScript::IsObjectRef(v);
#else
    Q_UNUSED(v);
    return false;
#endif
}

} // namespace

TReportScriptHost::TReportScriptHost(TReport& report) : FReport(report) {}

TReportScriptHost::~TReportScriptHost() = default;

void TReportScriptHost::Reset()
{
    // Every address given to a script before this call is void afterwards, so the script has to be
    // gone first.
    FHandles.clear();
    FFieldCache.clear();
}

TReportScriptHost::THandle* TReportScriptHost::Handle(THandle::Kind kind, TReportObject* obj, TReportDataSet* data)
{
    // Reusing an existing handle gives the same object the same address each time, and keeps a
    // loop that names one object from adding a handle per pass.
    for (auto& h : FHandles)
        if (h.K == kind && h.Obj == obj && h.Data == data)
            return &h;
    FHandles.push_back({kind, obj, data});
    return &FHandles.back();
}

TReportScriptHost::THandle* TReportScriptHost::Resolve(void* object) const
{
    // The pointer is only compared with the addresses of known handles and is not read through, so
    // an unknown one gives null.
    for (const auto& h : FHandles)
        if (&h == object)
            return const_cast<THandle*>(&h);
    return nullptr;
}

TReportObject* TReportScriptHost::ModelObject(void* object) const
{
    const THandle* h = Resolve(object);
    if (!h)
        return nullptr;
    // The report handle carries no object of its own and stands for the root of the document.
    // Engine and dataset handles have no model object and give null.
    if (h->K == THandle::Report)
        return &FReport.Internals().Document.Root();
    return h->K == THandle::Object ? h->Obj : nullptr;
}

TReportDataSet* TReportScriptHost::FindDataSet(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Only the datasets the template lists are visible to it.
    for (const auto& ref : FReport.Internals().Document.Datasets()) {
        // A script may use either of the two names in the template's entry.
        if (ref.DataSetName.compare(name, Qt::CaseInsensitive) != 0 && ref.DataSet.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // DataSetName is tried before DataSet. When neither has a live bridge the search
        // continues, since a later entry can match the same name.
        if (auto* ds = TReportDataSet::Find(ref.DataSetName))
            return ds;
        if (auto* ds = TReportDataSet::Find(ref.DataSet))
            return ds;
    }
    return nullptr;
}

bool TReportScriptHost::FindObject(const QString& name, void*& object)
{
    // The order decides who wins when names clash: the two built-in names, then template objects,
    // then datasets. A view called Customers hides a dataset of that name.
    if (Is(name, "Report")) {
        object = Handle(THandle::Report, nullptr, nullptr);
        return true;
    }
    if (Is(name, "Engine")) {
        object = Handle(THandle::Engine, nullptr, nullptr);
        return true;
    }
    auto& doc = FReport.Internals().Document;
    // The root is left out so that it is reached only through the report handle, whose properties
    // include those kept outside the document.
    if (auto* obj = doc.FindObject(name); obj && obj != &doc.Root()) {
        object = Handle(THandle::Object, obj, nullptr);
        return true;
    }
    if (auto* ds = FindDataSet(name)) {
        object = Handle(THandle::DataSet, nullptr, ds);
        return true;
    }
    return false;
}

bool TReportScriptHost::GetProperty(void* object, const QString& path, Variant& value)
{
    THandle* h = Resolve(object);
    if (!h)
        return false;
    switch (h->K) {
    case THandle::Report: {
        // Name and FileName come from the report's own fields; the name in the document is only
        // brought into line before a save or a compilation.
        if (Is(path, "ReportOptions.Name")) {
            value = FReport.ReportOptions.Name;
            return true;
        }
        if (Is(path, "FileName")) {
            value = FReport.FileName;
            return true;
        }
        const auto& root = FReport.Internals().Document.Root();
        if (root.HasProperty(path)) {
            value = TypedValue(root, path, root.Property(path));
            return true;
        }
        return DefaultValue(root, path, value);
    }
    case THandle::Engine:
        return false;
    case THandle::DataSet: {
#if QUARNEL_HAVE_MEMTABLE
        TMemTable* table = h->Data->DataSet;
        // A bridge without a table has nothing to answer, its UserName included.
        if (!table)
            return false;
        if (Is(path, "Eof")) {
            value = table->Eof();
            return true;
        }
        if (Is(path, "RecNo")) {
            value = table->RecNo();
            return true;
        }
        if (Is(path, "RecordCount")) {
            value = table->RecordCount();
            return true;
        }
        if (Is(path, "UserName")) {
            value = h->Data->UserName;
            return true;
        }
#endif
        return false;
    }
    case THandle::Object: {
        TReportObject& obj = *h->Obj;
        if (Is(path, "Text") || Is(path, "Memo.Text") || Is(path, "Memo") || Is(path, "Lines.Text")) {
            value = obj.Text();
            return true;
        }
        if (Is(path, "Parent")) {
            if (!obj.Parent())
                return false;
            // An object directly under the root has a parent that itself has no parent. It gets
            // the report handle, the same one the name Report gives, so the root never appears as
            // an ordinary object.
            value = Ref(Handle(obj.Parent()->Parent() ? THandle::Object : THandle::Report,
                                              obj.Parent()->Parent() ? obj.Parent() : nullptr, nullptr));
            return true;
        }
        // Written values come first, then defaults, then children. A child named like a property
        // with a default, such as Color, therefore cannot be reached this way.
        if (obj.HasProperty(path)) {
            value = TypedValue(obj, path, obj.Property(path));
            return true;
        }
        if (DefaultValue(obj, path, value))
            return true;
        // A child object by name ("Page1.MasterData1").
        if (!path.contains(QLatin1Char('.')))
            if (auto* child = obj.FindChild(path)) {
                value = Ref(Handle(THandle::Object, child, nullptr));
                return true;
            }
        return false;
    }
    }
    return false;
}

bool TReportScriptHost::SetProperty(void* object, const QString& path, const Variant& value)
{
    THandle* h = Resolve(object);
    if (!h || path.isEmpty())
        return false;
    switch (h->K) {
    case THandle::Report:
        if (Is(path, "ReportOptions.Name")) {
            FReport.ReportOptions.Name = value.toString();
            return true;
        }
        // A name that is not known is stored as well, as a new property of the root.
        FReport.Internals().Document.Root().SetProperty(path, ValueText(path, value));
        return true;
    case THandle::Engine:
    // The properties of the engine and of datasets are read-only for scripts.
    case THandle::DataSet:
        return false;
    case THandle::Object: {
        TReportObject& obj = *h->Obj;
        if (Is(path, "Text") || Is(path, "Memo.Text") || Is(path, "Memo") || Is(path, "Lines.Text")) {
            obj.SetText(value.toString());
            return true;
        }
        // An object reference has no text form that a template could store, so the assignment is
        // refused.
        if (IsRef(value))
            return false;
        obj.SetProperty(path, ValueText(path, value));
        return true;
    }
    }
    return false;
}

bool TReportScriptHost::CallMethod(void* object, const QString& name, const QList<Variant>& args, Variant& result)
{
    THandle* h = Resolve(object);
    if (!h)
        return false;
    auto& doc = FReport.Internals().Document;
    if (h->K == THandle::Report && Is(name, "Variables") && !args.isEmpty()) {
        const QString varName = args[0].toString();
        // This is a copy of the list: changing v below has no effect on the document until
        // SetVariables puts the list back.
        auto vars = doc.Variables();
        for (auto& v : vars) {
            // A category is a heading in the same list, so one that shares the name is passed
            // over.
            if (v.IsCategory() || v.Name.compare(varName, Qt::CaseInsensitive) != 0)
                continue;
            // One argument reads the variable and two or more write it. The value is stored as
            // text, and its type is worked out again by VariableValue at the next read.
            if (args.size() >= 2) {
                v.Value = args[1].toString();
                doc.SetVariables(vars);
                result = Variant();
            } else {
                result = VariableValue(v.Value);
            }
            return true;
        }
        if (args.size() >= 2) { // a new variable
            vars.append({varName, args[1].toString()});
            doc.SetVariables(vars);
            result = Variant();
            return true;
        }
        // Reading a variable that does not exist fails, whereas writing one creates it.
        return false;
    }
    if (h->K == THandle::Object) {
        TReportObject& obj = *h->Obj;
        if ((Is(name, "Memo.Add") || Is(name, "Lines.Add")) && args.size() == 1) {
            const QString text = obj.Text();
            // The line break goes between lines only: adding b to a gives two lines, and adding b
            // to an empty memo gives just b.
            obj.SetText(text.isEmpty() ? args[0].toString() : text + QStringLiteral("\r\n") + args[0].toString());
            result = Variant();
            return true;
        }
        if ((Is(name, "Memo.Clear") || Is(name, "Lines.Clear")) && args.isEmpty()) {
            obj.SetText(QString());
            result = Variant();
            return true;
        }
    }
#if QUARNEL_HAVE_MEMTABLE
    // These methods take no arguments. First and Next move the table's own current record, so
    // later field reads see the new row.
    if (h->K == THandle::DataSet && h->Data->DataSet && args.isEmpty()) {
        TMemTable* table = h->Data->DataSet;
        if (Is(name, "First")) {
            table->First();
            result = Variant();
            return true;
        }
        if (Is(name, "Next")) {
            table->Next();
            result = Variant();
            return true;
        }
        if (Is(name, "Eof")) {
            result = table->Eof();
            return true;
        }
        if (Is(name, "RecordCount")) {
            result = table->RecordCount();
            return true;
        }
    }
#endif
    return false;
}

bool TReportScriptHost::GetDataField(const QString& dataset, const QString& field, Variant& value)
{
#if QUARNEL_HAVE_MEMTABLE
    // This check has to precede the lookup: a cached entry points at a bridge, and the test below
    // reads through that pointer. A changed generation means a bridge may be gone, so all entries
    // are dropped.
    if (FFieldCacheGeneration != TReportDataSet::Generation()) {
        FFieldCache.clear();
        FFieldCacheGeneration = TReportDataSet::Generation();
    }
    // The separator keeps pairs apart that would otherwise join to the same text, such as ab with
    // c and a with bc.
    const QString key = dataset + QChar(0x1F) + field;
    auto cached = FFieldCache.constFind(key);
    // A bridge can be given another table without a change of generation. The entry remembers the
    // table its column index was taken from and is looked up again when they differ.
    if (cached == FFieldCache.constEnd() || cached->DataSet->DataSet != cached->Table) {
        TReportDataSet* ds = FindDataSet(dataset);
        // Failures are not cached, so a field that becomes available later is found on the next
        // call.
        if (!ds || !ds->DataSet)
            return false;
        TMemField* f = ds->DataSet->FindField(field);
        if (!f)
            return false;
        cached = FFieldCache.insert(key, TFieldRef{ds, ds->DataSet, f->Index()});
    }
    TMemTable* table = cached->Table;
    // With no current record the field is still known, so the answer is true with an empty value,
    // not an unknown name.
    if (!table->Active() || table->RecNo() < 0 || table->Eof()) {
        value = Variant();
        return true;
    }
    value = table->Cell(table->RecNo(), cached->Field);
    return true;
#else
    Q_UNUSED(dataset);
    Q_UNUSED(field);
    Q_UNUSED(value);
    return false;
#endif
}

bool TReportScriptHost::GetVariable(const QString& name, Variant& value)
{
    // Built-in names are tested before the template's variables, so a template variable called
    // Date or fr1cm is not reached through this method.
    if (Is(name, "fr1cm")) {
        value = fr1cm;
        return true;
    }
    if (Is(name, "fr1mm")) {
        value = fr1mm;
        return true;
    }
    if (Is(name, "fr01cm")) {
        value = fr1cm / 10.0;
        return true;
    }
    if (Is(name, "fr1in")) {
        value = fr1in;
        return true;
    }
    if (Is(name, "fr01in")) {
        value = fr1in / 10.0;
        return true;
    }
    if (Is(name, "Date")) {
        // Read from the clock on each call, so Date, Time and Now can change while a script runs.
        value = QDate::currentDate();
        return true;
    }
    if (Is(name, "Time")) {
        value = QTime::currentTime();
        return true;
    }
    if (Is(name, "Now")) {
        value = QDateTime::currentDateTime();
        return true;
    }
    for (const auto& v : FReport.Internals().Document.Variables()) {
        // Where two variables share a name in any case, the first in the list is used.
        if (!v.IsCategory() && v.Name.compare(name, Qt::CaseInsensitive) == 0) {
            value = VariableValue(v.Value);
            return true;
        }
    }
    return false;
}

bool TReportScriptHost::CallFunction(const QString& name, const QList<Variant>& args, Variant& result)
{
    Q_UNUSED(name);
    Q_UNUSED(args);
    Q_UNUSED(result);
    return false; // aggregates belong to page building
}
