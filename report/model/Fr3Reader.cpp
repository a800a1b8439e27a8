/*
 * Turns template bytes into a report tree that the caller's document receives only at the very
 * end. ReadFile opens the file and calls Read, which gathers the bytes under the size limit for
 * ReadBytes; that seeds the set of visited files and calls Parse. Parse builds the tree from XML,
 * unpacks a root hex blob, merges a parent report if the root is an inherited one, and checks
 * numbers last. Parse and ResolveInherited call each other for chains of parents and share one set
 * of paths to detect cycles. Faults leave as exceptions, so a failed read never reaches the
 * caller's document.
 */
#include "Fr3Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Cannot fail: each byte gives exactly one character. Outside 0x80..0x9F the byte is its own code
// point; inside, the table decides, so 0x80 becomes U+20AC, while the unassigned 0x81 finds 0 and
// stays U+0081.
QString DecodeCp1252(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* p = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char16_t u = b;
        if (b >= 0x80 && b <= 0x9F)
            u = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t(b);
        *p++ = QChar(u);
    }
    return out;
}

QString SourceLabel(const TFr3ReadOptions& o)
{
    return o.SourceName.isEmpty() ? QStringLiteral("(flusso)") : o.SourceName;
}

// Being noreturn, it may end a switch case or a branch without a break or return after it; Parse
// relies on that.
[[noreturn]] void Fail(const TFr3ReadOptions& o, const QString& what)
{
    throw ETemplateError(QStringLiteral("Il modello \"%1\" non è valido: %2").arg(SourceLabel(o), what));
}

// ---- root PropData: a binary property stream written as hex

struct TBinValue {
    enum Kind { Null, List, Int, Real, Str, Ident, Bool, Binary, Set, Nil, Collection } K = Null;
    std::int64_t I = 0;
    double D = 0;
    QString S;
    std::vector<TBinValue> Items;                                          // List
    std::vector<std::vector<std::pair<QString, TBinValue>>> CollectionItems; // Collection
};

// A forward-only cursor over the blob. An empty optional means the data ended early or made no
// sense; the position is not put back, so the caller must give up on the whole stream.
class TBinReader {
public:
    explicit TBinReader(const QByteArray& data) : FData(data) {}

    bool AtEnd() const { return FPos >= FData.size(); }

    // One length byte, then at most 255 bytes of text. Length 0 gives an empty string, not a
    // failure; sets and the root's property list use it as their end marker.
    std::optional<QString> ShortString()
    {
        const auto len = Byte();
        if (!len)
            return std::nullopt;
        return Bytes(*len);
    }

    // Reads a type byte and the payload it calls for. Lists and collections call back with depth +
    // 1, so data nested more than 16 deep is refused instead of using up the call stack.
    std::optional<TBinValue> Value(int depth = 0)
    {
        if (depth > 16)
            return std::nullopt;
        const auto type = Byte();
        if (!type)
            return std::nullopt;
        TBinValue v;
        switch (*type) {
        case 0: v.K = TBinValue::Null; return v;
        case 1: { // list
            v.K = TBinValue::List;
            for (;;) {
                // Only looked at, not consumed: 0 closes the list, but another byte is the type of
                // the next item, which Value must read itself. At the end of the data Peek gives
                // -1, and Value then fails.
                if (Peek() == 0) {
                    ++FPos;
                    return v;
                }
                auto item = Value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.Items.push_back(std::move(*item));
            }
        }
        case 2: return IntOf(1, v);
        case 3: return IntOf(2, v);
        case 4: return IntOf(4, v);
        case 19: return IntOf(8, v);
        case 5: { // 80-bit extended: rarely used here, read it the portable way
            if (FPos + 10 > FData.size())
                return std::nullopt;
            // Ten bytes, lowest first: 0 to 7 are the mantissa, 8 and 9 the exponent, with the
            // sign in the top bit of byte 9.
            const auto* b = reinterpret_cast<const unsigned char*>(FData.constData() + FPos);
            std::uint64_t mant = 0;
            for (int i = 7; i >= 0; --i)
                mant = (mant << 8) | b[i];
            const int exp = ((b[9] & 0x7F) << 8) | b[8];
            const bool neg = (b[9] & 0x80) != 0;
            FPos += 10;
            v.K = TBinValue::Real;
            // The mantissa has its leading 1 stored, with 63 bits after the point, and the
            // exponent is biased by 16383. For 1.0 the exponent is 16383 and the mantissa 2^63, so
            // ldexp(2^63, -63) gives 1.
            v.D = (exp == 0 && mant == 0) ? 0.0 : std::ldexp(static_cast<double>(mant), exp - 16383 - 63);
            if (neg)
                v.D = -v.D;
            return v;
        }
        case 21: { // double
            if (FPos + 8 > FData.size())
                return std::nullopt;
            // Copied, not read through a cast pointer, because the value can start at an offset
            // that is not aligned for a double.
            std::memcpy(&v.D, FData.constData() + FPos, 8);
            FPos += 8;
            v.K = TBinValue::Real;
            return v;
        }
        case 15: { // single
            if (FPos + 4 > FData.size())
                return std::nullopt;
            float f = 0;
            std::memcpy(&f, FData.constData() + FPos, 4);
            FPos += 4;
            v.K = TBinValue::Real;
            v.D = f;
            return v;
        }
        case 16: case 17: // currency, date: 8 bytes kept as their integer
            return IntOf(8, v);
        case 6: case 7: { // string, ident
            auto s = ShortString();
            if (!s)
                return std::nullopt;
            v.K = *type == 6 ? TBinValue::Str : TBinValue::Ident;
            v.S = *s;
            return v;
        }
        case 12: case 20: case 10: { // long string, UTF-8 string, binary
            const auto len = Int32();
            // A negative length must be stopped before mid(), which takes -1 as "all the rest".
            if (!len || *len < 0 || FPos + *len > FData.size())
                return std::nullopt;
            const QByteArray raw = FData.mid(FPos, *len);
            FPos += *len;
            v.K = *type == 10 ? TBinValue::Binary : TBinValue::Str;
            // Type 20 is declared UTF-8 and decoded as such. The other two do not state an
            // encoding, so they get the same UTF-8 or Windows-1252 choice as the template itself.
            v.S = *type == 20 ? QString::fromUtf8(raw) : DecodeTemplateText(raw);
            return v;
        }
        case 18: { // wide string
            const auto len = Int32();
            // The length counts 16-bit units, hence twice as many bytes; the product is made in 64
            // bits so that a huge count cannot wrap round and pass the test.
            if (!len || *len < 0 || FPos + 2LL * *len > FData.size())
                return std::nullopt;
            v.K = TBinValue::Str;
            v.S.resize(*len);
            for (int i = 0; i < *len; ++i) {
                const auto lo = static_cast<unsigned char>(FData[FPos + 2 * i]);
                const auto hi = static_cast<unsigned char>(FData[FPos + 2 * i + 1]);
                v.S[i] = QChar(char16_t(lo | (hi << 8)));
            }
            FPos += 2 * *len;
            return v;
        }
        // The type byte is the value itself, with no payload: 8 is false, 9 is true.
        case 8: case 9: v.K = TBinValue::Bool; v.I = *type == 9; return v;
        case 11: { // set: idents until an empty one
            v.K = TBinValue::Set;
            for (;;) {
                auto s = ShortString();
                if (!s)
                    return std::nullopt;
                if (s->isEmpty())
                    return v;
                // Members are joined with commas and no spaces: the idents A and B give "A,B".
                v.S += (v.S.isEmpty() ? QString() : QStringLiteral(",")) + *s;
            }
        }
        case 13: v.K = TBinValue::Nil; return v;
        case 14: { // collection: items of (name, value) pairs
            v.K = TBinValue::Collection;
            for (;;) {
                auto t = Byte();
                if (!t)
                    return std::nullopt;
                if (*t == 0)
                    return v;
                // The index is optional and its value is dropped, as items keep the order of the
                // stream. Bytes 2, 5, 1 mean a one-byte index of 5, then the 1 that opens the
                // item.
                if (*t >= 2 && *t <= 4) { // an item index
                    TBinValue dummy;
                    if (!IntOf(*t == 2 ? 1 : *t == 3 ? 2 : 4, dummy))
                        return std::nullopt;
                    t = Byte();
                }
                if (!t || *t != 1)
                    return std::nullopt;
                std::vector<std::pair<QString, TBinValue>> props;
                for (;;) {
                    // A zero here is the length byte of an empty name, which closes the item's
                    // property list.
                    if (Peek() == 0) {
                        ++FPos;
                        break;
                    }
                    auto name = ShortString();
                    // A missing name also leaves val empty, so the single test below covers both
                    // failures.
                    auto val = name ? Value(depth + 1) : std::nullopt;
                    if (!val)
                        return std::nullopt;
                    props.emplace_back(*name, std::move(*val));
                }
                v.CollectionItems.push_back(std::move(props));
            }
        }
        default:
            // The length of an unknown type is unknown too, so there is no place to resume from.
            return std::nullopt;
        }
    }

private:
    std::optional<int> Byte()
    {
        if (FPos >= FData.size())
            return std::nullopt;
        return static_cast<unsigned char>(FData[FPos++]);
    }
    // Gives -1 at the end of the data, to keep it apart from the 0 that closes lists.
    int Peek() const { return FPos < FData.size() ? static_cast<unsigned char>(FData[FPos]) : -1; }
    QString Bytes(int len)
    {
        const QByteArray raw = FData.mid(FPos, len);
        // mid() stops at the end of the data, so the position moves by what was really taken and
        // cannot run past it.
        FPos += raw.size();
        return DecodeTemplateText(raw);
    }
    std::optional<std::int32_t> Int32()
    {
        TBinValue v;
        if (!IntOf(4, v))
            return std::nullopt;
        return static_cast<std::int32_t>(v.I);
    }
    // Assembles size bytes, lowest first, into v and returns a copy, so that Value can return the
    // call directly. Bytes FE FF with size 2 give 0xFFFE; bit 15 is set, the upper 48 bits are
    // filled with ones and the result is -2. Size 8 skips that step, as a shift by 64 is
    // undefined.
    std::optional<TBinValue> IntOf(int size, TBinValue& v)
    {
        if (FPos + size > FData.size())
            return std::nullopt;
        std::uint64_t u = 0;
        for (int i = size - 1; i >= 0; --i)
            u = (u << 8) | static_cast<unsigned char>(FData[FPos + i]);
        FPos += size;
        // sign-extend
        if (size < 8 && (u & (1ULL << (size * 8 - 1))))
            u |= ~0ULL << (size * 8);
        v.K = TBinValue::Int;
        v.I = static_cast<std::int64_t>(u);
        return v;
    }

    // A reference, not a copy: the byte array must outlive the reader.
    const QByteArray& FData;
    qsizetype FPos = 0;
};

// Gives the attribute text for a collection item's value. Null, Nil and nested lists or
// collections never fill S and so come out as an empty text.
QString BinValueText(const TBinValue& v)
{
    switch (v.K) {
    case TBinValue::Int: return QString::number(v.I);
    case TBinValue::Real: return FormatReportReal(v.D);
    case TBinValue::Bool: return FormatReportBool(v.I != 0);
    case TBinValue::Set: return v.S;
    default: return v.S;
    }
}

// " DataSet="a" DataSetName="b"" -> attributes of an <item>.
bool ParseAttributeFragment(const QString& fragment, TReportObject& item)
{
    // Wrapping the fragment in an element lets the XML parser do the unquoting and the character
    // references, and report a malformed fragment as an error.
    QXmlStreamReader xml(QStringLiteral("<item ") + fragment + QStringLiteral("/>"));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            for (const auto& a : xml.attributes())
                item.SetProperty(a.qualifiedName().toString(), a.value().toString());
        }
    }
    return !xml.hasError();
}

// Decodes the root PropData into Datasets/Variables/Styles; false when it is
// not a stream of the expected shape (the blob is then kept as it was).
bool DecodeRootPropData(const QString& hex, TReportObject& root)
{
    if (hex.size() % 2 != 0)
        return false;
    // fromHex drops characters that are not hex digits without an error; a result shorter than
    // half the text shows that it did.
    const QByteArray data = QByteArray::fromHex(hex.toLatin1());
    if (data.size() * 2 != hex.size())
        return false;
    TBinReader r(data);
    // Filled aside and attached to the root only after the whole blob was read. A return of false
    // on the way thus leaves the root untouched, and the caller can keep PropData as it was.
    std::vector<std::unique_ptr<TReportObject>> collections;
    while (!r.AtEnd()) {
        auto name = r.ShortString();
        if (!name)
            return false;
        if (name->isEmpty())
            break; // end marker
        // Read even for names that are ignored below, since only reading a value tells where the
        // next property starts.
        auto value = r.Value();
        if (!value)
            return false;
        const char* element = nullptr;
        if (name->compare(QLatin1String("Datasets"), Qt::CaseInsensitive) == 0)
            element = "Datasets";
        else if (name->compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0)
            element = "Variables";
        else if (name->compare(QLatin1String("Style"), Qt::CaseInsensitive) == 0
                 || name->compare(QLatin1String("Styles"), Qt::CaseInsensitive) == 0)
            element = "Styles";
        if (!element)
            continue; // the component's design position on its form: nothing to keep
        auto coll = std::make_unique<TReportObject>(QString::fromLatin1(element));
        if (value->K == TBinValue::List) {
            for (const auto& entry : value->Items) {
                // An entry is either a string or a list holding exactly one string; both end up in
                // s, and another shape rejects the blob.
                const TBinValue* s = &entry;
                if (entry.K == TBinValue::List) {
                    if (entry.Items.size() != 1)
                        return false;
                    s = &entry.Items[0];
                }
                if (s->K != TBinValue::Str)
                    return false;
                auto* item = coll->CreateChild(QStringLiteral("item"));
                if (!ParseAttributeFragment(s->S, *item))
                    return false;
            }
        } else if (value->K == TBinValue::Collection) {
            for (const auto& props : value->CollectionItems) {
                auto* item = coll->CreateChild(QStringLiteral("item"));
                for (const auto& [pname, pval] : props)
                    item->SetProperty(pname, BinValueText(pval));
            }
        } else {
            return false;
        }
        if (coll->ChildCount() > 0)
            collections.push_back(std::move(coll));
    }
    // Goes in front of the children the root already has, in the blob's order: the first at index
    // 0, the next at 1.
    int at = 0;
    for (auto& c : collections)
        root.InsertChild(at++, std::move(c));
    return true;
}

// ---- numbers that later stages compute with

struct TNumericRule {
    // Compared without regard to case. Both bounds are allowed values: a Rotation of 36000 passes,
    // 36001 does not.
    const char* Name;
    double Min;
    double Max;
};

constexpr double kMaxLength = 1.0e6; // about 26 m
constexpr TNumericRule kNumericRules[] = {
    {"Left", -kMaxLength, kMaxLength},        {"Top", -kMaxLength, kMaxLength},
    {"Width", -kMaxLength, kMaxLength},       {"Height", -kMaxLength, kMaxLength},
    {"PaperWidth", 0, 100000},                {"PaperHeight", 0, 100000},
    {"LeftMargin", -100000, 100000},          {"RightMargin", -100000, 100000},
    {"TopMargin", -100000, 100000},           {"BottomMargin", -100000, 100000},
    {"Font.Height", -10000, 10000},           {"Frame.Width", 0, 10000},
    {"ColumnWidth", -kMaxLength, kMaxLength}, {"ColumnGap", -kMaxLength, kMaxLength},
    {"Columns", 0, 1000},                     {"RowCount", 0, 1.0e7},
    {"Rotation", -36000, 36000},
};

// Throws at the first property that has a rule and is not a number or lies outside its range. The
// walk uses its own stack instead of recursion. Collections and their items are exempt, but their
// children are still visited.
void CheckNumbers(const TReportObject& root, const TFr3ReadOptions& o)
{
    std::vector<const TReportObject*> stack{&root};
    while (!stack.empty()) {
        const TReportObject* obj = stack.back();
        stack.pop_back();
        if (obj->Kind() != TObjectKind::Collection && obj->Kind() != TObjectKind::Item) {
            for (const auto& p : obj->Properties()) {
                for (const auto& rule : kNumericRules) {
                    if (p.Name.compare(QLatin1String(rule.Name), Qt::CaseInsensitive) != 0)
                        continue;
                    const auto v = ParseReportReal(p.Value);
                    if (!v || *v < rule.Min || *v > rule.Max) {
                        const QString who = obj->Name().isEmpty() ? obj->ClassName() : obj->Name();
                        Fail(o, QStringLiteral("valore non ammesso per %1.%2: \"%3\"")
                                    .arg(who, p.Name, p.Value.left(40)));
                    }
                }
            }
        }
        for (auto* c : obj->Children())
            stack.push_back(c);
    }
}

// ---- inherited reports

TReportObject* FindInheritedTarget(TReportObject& node, const QString& name)
{
    return name.isEmpty() ? nullptr : node.FindChild(name);
}

// Items are matched by DataSetName, or by Name where that is absent, ignoring case. A match is
// overlaid property by property: a parent item "a" with property X and a child item "A" with Y
// give one item with both. The rest are added as copies.
void MergeCollection(TReportObject& target, const TReportObject& source)
{
    for (auto* item : source.Children()) {
        if (item->HasProperty(u"InheritedName"))
            continue; // names an item the parent already has
        const QString key = item->HasProperty(u"DataSetName") ? item->Property(u"DataSetName") : item->Property(u"Name");
        TReportObject* existing = nullptr;
        for (auto* t : target.Children()) {
            const QString tkey = t->HasProperty(u"DataSetName") ? t->Property(u"DataSetName") : t->Property(u"Name");
            // Items without a key never match each other, so they are added instead of being
            // merged into the first nameless one.
            if (!key.isEmpty() && tkey.compare(key, Qt::CaseInsensitive) == 0) {
                existing = t;
                break;
            }
        }
        if (existing) {
            for (const auto& p : item->Properties())
                existing->SetProperty(p.Name, p.Value);
        } else {
            target.AddChild(item->Clone());
        }
    }
}

// Lays the child report's objects over the parent's tree. Inherited objects change only the
// properties they list, then recurse; collections are merged; other objects replace one of the
// same name and class, or are added. Beyond depth 64 it stops without a message, but the reader's
// default MaxDepth of 64 keeps depth at 63 or less.
void MergeInto(TReportObject& target, const TReportObject& source, int depth)
{
    if (depth > 64)
        return;
    for (auto* child : source.Children()) {
        if (child->Kind() == TObjectKind::Inherited) {
            if (auto* t = FindInheritedTarget(target, child->Name())) {
                for (const auto& p : child->Properties())
                    t->SetProperty(p.Name, p.Value);
                MergeInto(*t, *child, depth + 1);
            } else {
                target.AddChild(child->Clone()); // stays visible as it was written
            }
        } else if (child->Kind() == TObjectKind::Collection) {
            auto* existing = target.FindChildByClass(child->ClassName());
            if (!existing) {
                target.AddChild(child->Clone());
            } else if (child->ClassName() == QLatin1String("Formats")) {
                // Formats is replaced as a whole, not item by item. The index is taken before the
                // removal so that the copy lands in the same place; existing must not be used
                // after that.
                const int at = target.IndexOfChild(existing);
                target.TakeChild(at);
                target.InsertChild(at, child->Clone());
            } else {
                MergeCollection(*existing, *child);
            }
        } else {
            auto* same = child->Name().isEmpty() ? nullptr : target.FindChild(child->Name());
            // The same name with another class is not a replacement: both objects then stay in the
            // tree.
            if (same && same->ClassName() == child->ClassName()) {
                const int at = target.IndexOfChild(same);
                target.TakeChild(at);
                target.InsertChild(at, child->Clone());
            } else {
                target.AddChild(child->Clone());
            }
        }
    }
}

// Tries the reference as given, relative to baseDir unless absolute, then its bare file name in
// baseDir. With baseDir "/t", "sub\base.fr3" is looked for as "/t/sub/base.fr3" and then
// "/t/base.fr3". An empty result means not found.
QString FindParentFile(const QString& parentRef, const QString& baseDir)
{
    if (parentRef.isEmpty() || baseDir.isEmpty())
        return QString();
    QString p = parentRef;
    // Outside Windows a backslash is an ordinary character, and fileName() below would return the
    // whole reference.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList candidates;
    const QFileInfo asGiven(p);
    if (asGiven.isAbsolute())
        candidates << p;
    else
        candidates << QDir(baseDir).filePath(p);
    candidates << QDir(baseDir).filePath(QFileInfo(p).fileName());
    for (const auto& c : candidates) {
        const QFileInfo fi(c);
        if (fi.isFile())
            return fi.absoluteFilePath();
    }
    return QString();
}

// ---- the XML itself

struct TParseState {
    // Held by reference: the options must live as long as the Parse call that uses them.
    const TFr3ReadOptions& Options;
    QSet<QString>* Chain; // canonical paths of the reports being read, for cycles
    // 0 for the report the caller asked for, one more for each parent above it.
    int ChainDepth = 0;
};

// Declared ahead because Parse and ResolveInherited call each other.
std::unique_ptr<TReportDocument> Parse(const QByteArray& bytes, TParseState& st);

// Returns the parent's tree with the child laid over it. A parent that is not found is only a
// warning and the child comes back unchanged, still with its "inherited" root; one that is found
// but cannot be read, or leads back to itself, is an error.
std::unique_ptr<TReportObject> ResolveInherited(std::unique_ptr<TReportObject> child, TReportDocument& doc,
                                                TParseState& st)
{
    const QString parentRef = child->Property(u"ParentReport");
    const QString parentFile = FindParentFile(parentRef, st.Options.BaseDir);
    if (parentFile.isEmpty()) {
        doc.Warnings << QStringLiteral("Modello di base \"%1\" non trovato: il modello resta com'è").arg(parentRef);
        return child;
    }
    // The canonical path resolves links and "..", so one file reached by two spellings is still
    // recognised as the same.
    const QString canonical = QFileInfo(parentFile).canonicalFilePath();
    if (st.Chain->contains(canonical))
        Fail(st.Options, QStringLiteral("il modello di base \"%1\" eredita da se stesso").arg(parentRef));
    // With the default of 8, the eighth parent is still read and a ninth is refused.
    if (st.ChainDepth + 1 > st.Options.MaxParentChain)
        Fail(st.Options, QStringLiteral("troppi livelli di modelli ereditati"));
    QFile f(parentFile);
    if (!f.open(QIODevice::ReadOnly))
        Fail(st.Options, QStringLiteral("impossibile aprire il modello di base \"%1\": %2").arg(parentFile, f.errorString()));
    if (f.size() > st.Options.MaxBytes)
        Fail(st.Options, QStringLiteral("il modello di base \"%1\" è troppo grande").arg(parentFile));
    const QByteArray parentBytes = f.readAll();
    // The parent keeps the same limits, counted afresh for its own file, but gets its own name for
    // messages and its own folder, from which its ParentReport is looked up.
    TFr3ReadOptions po = st.Options;
    po.SourceName = parentFile;
    po.BaseDir = QFileInfo(parentFile).absolutePath();
    // The set holds only the reports being read at the moment, so the path goes in before Parse
    // and out after it. If Parse throws, the set goes away with the ReadBytes call that owns it.
    st.Chain->insert(canonical);
    TParseState pst{po, st.Chain, st.ChainDepth + 1};
    auto parentDoc = Parse(parentBytes, pst);
    st.Chain->remove(canonical);
    // The parent's document ends with this function, so its warnings are carried over here.
    doc.Warnings << parentDoc->Warnings;

    auto merged = parentDoc->TakeRoot();
    // The child's root settings win over the parent's. ParentReport is left out because that link
    // has just been resolved.
    for (const auto& p : child->Properties())
        if (p.Name.compare(QLatin1String("ParentReport"), Qt::CaseInsensitive) != 0)
            merged->SetProperty(p.Name, p.Value);
    MergeInto(*merged, *child, 0);
    return merged;
}

// Returns a complete document or throws; there is no partial result. It runs once for each file of
// an inheritance chain, so a parent has been resolved and checked before its child is merged into
// it.
std::unique_ptr<TReportDocument> Parse(const QByteArray& bytes, TParseState& st)
{
    const auto& o = st.Options;
    if (bytes.size() > o.MaxBytes)
        Fail(o, QStringLiteral("il file supera %1 MB").arg(o.MaxBytes / (1024 * 1024)));
    if (bytes.trimmed().isEmpty())
        Fail(o, QStringLiteral("il file è vuoto"));

    // The parser gets characters, not bytes, so the encoding named in the XML declaration does not
    // decide how the bytes are read. That is what lets Windows-1252 bytes through in a file that
    // claims UTF-8.
    QXmlStreamReader xml(DecodeTemplateText(bytes));
    auto doc = std::make_unique<TReportDocument>();
    std::unique_ptr<TReportObject> root;
    // The elements still open, outermost first. The pointers do not own anything: the objects
    // belong to root, directly or through their parents.
    std::vector<TReportObject*> stack;
    int elements = 0;
    qint64 attributes = 0;
    bool done = false;

    while (!done && !xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            // A plain DOCTYPE passes; one that declares entities is refused, whether the parser
            // lists them or they only show in its text.
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(QLatin1String("<!ENTITY")))
                Fail(o, QStringLiteral("dichiarazioni di entità non ammesse"));
            break;
        case QXmlStreamReader::EntityReference:
            Fail(o, QStringLiteral("riferimento a un'entità non ammesso (riga %1)").arg(xml.lineNumber()));
        case QXmlStreamReader::StartElement: {
            if (++elements > o.MaxElements)
                Fail(o, QStringLiteral("troppi oggetti (più di %1)").arg(o.MaxElements));
            // The stack holds the open ancestors of this element, so with a limit of 64 the 64th
            // level is accepted and the 65th refused.
            if (static_cast<int>(stack.size()) >= o.MaxDepth)
                Fail(o, QStringLiteral("oggetti annidati oltre %1 livelli (riga %2)").arg(o.MaxDepth).arg(xml.lineNumber()));
            const QString name = xml.qualifiedName().toString();
            if (!root) {
                const bool inherited = name == QLatin1String("inherited");
                if (name != TReportDocument::ReportClassName() && !inherited)
                    Fail(o, QStringLiteral("l'elemento radice è <%1>, atteso <%2>").arg(name, TReportDocument::ReportClassName()));
            }
            auto obj = std::make_unique<TReportObject>(name);
            const auto attrs = xml.attributes();
            // Summed over the file and tested before the attributes are copied into the object.
            attributes += attrs.size();
            if (attributes > o.MaxAttributes)
                Fail(o, QStringLiteral("troppe proprietà (più di %1)").arg(o.MaxAttributes));
            for (const auto& a : attrs)
                obj->SetProperty(a.qualifiedName().toString(), a.value().toString());
            // Taken before the move below, which leaves obj empty.
            TReportObject* raw = obj.get();
            if (!root)
                root = std::move(obj);
            else
                stack.back()->AddChild(std::move(obj));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The parser reports an end tag only for an element that is open, so the stack is not
            // empty here.
            stack.pop_back();
            if (stack.empty())
                done = true; // whatever follows the root is not ours (designer notes)
            break;
        case QXmlStreamReader::Characters:
            // Text between child elements is trimmed and joined without a separator: "a", a child,
            // then "b" give "ab". Text outside the root is skipped.
            if (!stack.empty() && !xml.isWhitespace()) {
                const QString t = xml.text().toString().trimmed();
                if (!t.isEmpty())
                    stack.back()->InnerText += t;
            }
            break;
        default:
            break;
        }
    }
    // The root was never closed. Either the text ended too soon, where the message names the root
    // if there was one, or the parser stopped at a syntax error and its own text is quoted.
    if (!done) {
        const QString where = QStringLiteral(" (riga %1, colonna %2)").arg(xml.lineNumber()).arg(xml.columnNumber());
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || !xml.hasError())
            Fail(o, (root ? QStringLiteral("il file finisce prima della chiusura di <%1>").arg(root->ClassName())
                          : QStringLiteral("nessun elemento radice"))
                        + where);
        // The parser's own detail is in English; the sentence around it is ours.
        Fail(o, QStringLiteral("XML non ben formato: %1").arg(xml.errorString()) + where);
    }

    // Old writers keep the dataset, variable and style lists in a hex blob.
    if (root->HasProperty(u"PropData") && !root->FindChildByClass(u"Datasets")
        && !root->FindChildByClass(u"Variables") && !root->FindChildByClass(u"Styles")) {
        // Reached only when the root has none of the three lists as elements, so lists written as
        // elements win over the blob. Once decoded, the blob is removed so that the lists are not
        // kept twice.
        const QString blob = root->Property(u"PropData");
        if (DecodeRootPropData(blob, *root))
            root->RemoveProperty(u"PropData");
        else
            doc->Warnings << QStringLiteral("PropData della radice non riconosciuto: conservato com'è");
    }

    // Must follow the PropData step: lists unpacked from the child's blob are then merged with the
    // parent's like those written as elements.
    if (root->ClassName() == QLatin1String("inherited"))
        root = ResolveInherited(std::move(root), *doc, st);

    // Done after the merge, so the values a child puts over its parent's are checked as well.
    CheckNumbers(*root, o);
    doc->SetRoot(std::move(root));
    return doc;
}

} // namespace

// The choice is made for the whole input: a single invalid sequence makes all of it Windows-1252.
// A lone byte E8 before a space is not UTF-8 and reads as "è"; the bytes C3 A8 are valid and give
// the same letter.
QString DecodeTemplateText(const QByteArray& bytes, bool* wasUtf8)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoding takes place in this assignment; hasError() has nothing to report before it.
    QString text = utf8(bytes);
    const bool ok = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = ok;
    return ok ? text : DecodeCp1252(bytes);
}

void TFr3Reader::ReadBytes(const QByteArray& bytes, TReportDocument& doc, const TFr3ReadOptions& options)
{
    QSet<QString> chain;
    // The report's own path goes in first, so that a parent naming it as its own parent is caught.
    // A SourceName that is only a description has no canonical path and adds nothing.
    if (!options.SourceName.isEmpty()) {
        const QString canonical = QFileInfo(options.SourceName).canonicalFilePath();
        if (!canonical.isEmpty())
            chain.insert(canonical);
    }
    TParseState st{options, &chain, 0};
    auto parsed = Parse(bytes, st);
    const QStringList warnings = parsed->Warnings;
    // Parse has returned by now, so nothing of doc was changed if it threw.
    doc.SetRoot(parsed->TakeRoot());
    doc.Warnings = warnings;
}

// Reads from the device's current position. A device that is not open for reading raises a plain
// EStreamError, not an ETemplateError, as the template itself is not at fault.
void TFr3Reader::Read(QIODevice& device, TReportDocument& doc, const TFr3ReadOptions& options)
{
    if (!device.isOpen() || !device.isReadable())
        throw EStreamError(QStringLiteral("Impossibile leggere il modello \"%1\": flusso non aperto in lettura")
                               .arg(SourceLabel(options)));
    QByteArray bytes;
    constexpr qint64 chunk = 1 << 20;
    for (;;) {
        const QByteArray part = device.read(chunk);
        if (part.isEmpty())
            break;
        bytes += part;
        // Tested after each chunk, without asking the device for its size, so at most one chunk of
        // 1 MiB beyond the limit is ever held.
        if (bytes.size() > options.MaxBytes)
            Fail(options, QStringLiteral("il file supera %1 MB").arg(options.MaxBytes / (1024 * 1024)));
    }
    ReadBytes(bytes, doc, options);
}

void TFr3Reader::ReadFile(const QString& fileName, TReportDocument& doc)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Impossibile aprire il modello \"%1\": %2").arg(fileName, f.errorString()));
    TFr3ReadOptions o;
    o.SourceName = fileName;
    // Without a base folder no parent is looked for, so this is what makes inheritance work for
    // reports opened by name.
    o.BaseDir = QFileInfo(fileName).absolutePath();
    if (f.size() > o.MaxBytes)
        Fail(o, QStringLiteral("il file supera %1 MB").arg(o.MaxBytes / (1024 * 1024)));
    Read(f, doc, o);
}
