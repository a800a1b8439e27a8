/*
 * Gives script values their meaning: it sorts Qt variants into a few kinds, converts between them,
 * and carries out comparison and the unary and binary operators. Binary tries a short path for two
 * plain integers first, then works through the kinds in a fixed order, using Numeric, Compare,
 * InSet and the date and set helpers. Conversions and operators report bad input by raising
 * through Fail, so a returned value is always a finished result; null is a value of its own and
 * not an error in most operators.
 */
#include "Value.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace script {

namespace {

// Qt assigns these type ids at run time, so KindOf has to compare them with ifs after its switch
// instead of using them as case labels.
const int kObjectType = qMetaTypeId<ObjectRefValue>();
const int kSetType = qMetaTypeId<SetValue>();
const int kArrayType = qMetaTypeId<ArrayValue>();
const int kExceptionType = qMetaTypeId<ExceptionValue>();

// Day zero of date serials. 1 January 1900 is serial 2.
const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();

// Never returns, which lets functions with a result end in this call.
[[noreturn]] void Mismatch(const Variant& a, const Variant& b, const char* op) {
    Fail(QStringLiteral("Tipi incompatibili: %1 %2 %3").arg(KindName(a), QLatin1String(op), KindName(b)));
}

const char* OpText(Op op) {
    switch (op) {
    case Op::Add:
        return "+";
    case Op::Sub:
        return "-";
    case Op::Mul:
        return "*";
    case Op::Div:
        return "/";
    case Op::IntDiv:
        return "div";
    case Op::Mod:
        return "mod";
    case Op::And:
        return "and";
    case Op::Or:
        return "or";
    case Op::Xor:
        return "xor";
    case Op::Shl:
        return "shl";
    case Op::Shr:
        return "shr";
    case Op::Eq:
        return "=";
    case Op::Ne:
        return "<>";
    case Op::Lt:
        return "<";
    case Op::Gt:
        return ">";
    case Op::Le:
        return "<=";
    case Op::Ge:
        return ">=";
    case Op::In:
        return "in";
    case Op::Neg:
        return "-";
    case Op::Not:
        return "not";
    case Op::Plus:
        return "+";
    case Op::Is:
        return "is";
    case Op::As:
        return "as";
    }
    return "?";
}

// A string operand of arithmetic is read as a number, as variants do.
Variant Numeric(const Variant& v, const Variant& other, Op op) {
    switch (KindOf(v)) {
    case Kind::Int:
    case Kind::Real:
        return v;
    // Text that reads as a number takes part as one: '3' * 2 is the integer 6 and '2,5' * 2 is the
    // real 5. Booleans, dates, nulls and other text raise instead. `other` serves only the error
    // message.
    case Kind::String: {
        Variant n;
        if (TryParseNumber(v.toString(), n))
            return n;
        break;
    }
    default:
        break;
    }
    Mismatch(v, other, OpText(op));
}

// Stops infinities and NaN here, so an overflowing product raises at the operation that caused it
// instead of spreading through later ones.
Variant RealResult(double d) {
    if (!std::isfinite(d))
        Fail(QStringLiteral("Overflow in un'operazione in virgola mobile"));
    return Variant(d);
}

// Serves '+', '-' and '*' as union, difference and intersection. Two sets give a set; a set with a
// mask gives an integer mask. The caller has already dealt with nulls.
Variant SetUnion(const Variant& a, const Variant& b, Op op) {
    if (KindOf(a) == Kind::Set && KindOf(b) == Kind::Set) {
        const SetValue& x = *static_cast<const SetValue*>(a.constData());
        const SetValue& y = *static_cast<const SetValue*>(b.constData());
        SetValue r;
        if (op == Op::Add) {
            r.Items = x.Items;
            // Elements of b already in a are skipped: [1,2] + [2,3] is [1,2,3], with the order of
            // a kept first.
            for (const Variant& e : y.Items)
                if (!InSet(e, a))
                    r.Items.append(e);
        } else {
            // One test covers both operators: '*' keeps elements found in b, '-' those not found.
            // [1,2] * [2,3] gives [2], and [1,2] - [2,3] gives [1].
            for (const Variant& e : x.Items)
                if (InSet(e, b) == (op == Op::Mul))
                    r.Items.append(e);
        }
        return QVariant::fromValue(r);
    }
    // At least one side is not a set, so both are reduced to bits: [0,1] + 4 is 3 or 4, which is
    // 7.
    const qint64 x = SetToMask(a), y = SetToMask(b);
    return MakeInt(op == Op::Add ? (x | y) : op == Op::Sub ? (x & ~y) : (x & y));
}

bool IsDateKind(const Variant& v) {
    return KindOf(v) == Kind::Date;
}

// Direct reads of the common representations, without QVariant's conversion machinery.
inline bool FastInt(const Variant& v, qint64& out) {
    // These are the two types MakeInt produces. Other integer types answer false and take the
    // general path through KindOf.
    switch (v.typeId()) {
    case QMetaType::Int:
        out = *static_cast<const int*>(v.constData());
        return true;
    case QMetaType::LongLong:
        out = *static_cast<const qlonglong*>(v.constData());
        return true;
    default:
        return false;
    }
}

// Operators missing here, such as '/', 'in' and the shifts, set `done` to false and are handled by
// the rest of Binary; the returned value then means nothing.
Variant FastBinary(Op op, qint64 x, qint64 y, bool& done) {
    done = true;
    switch (op) {
    case Op::Eq:
        return Variant(x == y);
    case Op::Ne:
        return Variant(x != y);
    case Op::Lt:
        return Variant(x < y);
    case Op::Gt:
        return Variant(x > y);
    case Op::Le:
        return Variant(x <= y);
    case Op::Ge:
        return Variant(x >= y);
    case Op::Add:
    case Op::Sub:
    case Op::Mul: {
        qint64 r = 0;
        // The builtins report overflow without performing it, since signed overflow is undefined
        // in C++ and could not be tested for afterwards.
        const bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                              : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                              : __builtin_mul_overflow(x, y, &r);
        if (overflow)
            Fail(QStringLiteral("Overflow aritmetico"));
        return MakeInt(r);
    }
    case Op::IntDiv:
    case Op::Mod:
        if (y == 0)
            Fail(QStringLiteral("Divisione per zero"));
        // Dividing the smallest 64-bit integer by -1 has no 64-bit result and is undefined for
        // both '/' and '%'. The remainder by -1 is always 0, and the quotient is the negation,
        // refused for that one value.
        if (y == -1) {
            if (op == Op::Mod)
                return MakeInt(0);
            if (x == std::numeric_limits<qint64>::min())
                Fail(QStringLiteral("Overflow aritmetico"));
            return MakeInt(-x);
        }
        // Division truncates toward zero and the remainder takes the sign of x: -7 div 2 is -3 and
        // -7 mod 2 is -1.
        return MakeInt(op == Op::Mod ? x % y : x / y);
    case Op::And:
        return MakeInt(x & y);
    case Op::Or:
        return MakeInt(x | y);
    case Op::Xor:
        return MakeInt(x ^ y);
    default:
        done = false;
        return Variant();
    }
}

} // namespace

void Fail(const QString& message) {
    throw EScriptError(message);
}

// Operators and most conversions decide by this kind, not by the Qt type. An object reference
// without an object counts as null, so script code sees one sort of null. An empty string stays a
// String; the isNull test at the end reaches only types not named above.
Kind KindOf(const Variant& v) {
    if (!v.isValid())
        return Kind::Null;
    const int t = v.typeId();
    switch (t) {
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return Kind::String;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return Kind::Date;
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return Kind::Null;
    default:
        break;
    }
    if (t == kObjectType)
        return static_cast<const ObjectRefValue*>(v.constData())->Object ? Kind::Object : Kind::Null;
    if (t == kSetType)
        return Kind::Set;
    if (t == kArrayType)
        return Kind::Array;
    if (t == kExceptionType)
        return Kind::Exception;
    return v.isNull() ? Kind::Null : Kind::Other;
}

// Names for error messages. A type the script has no kind for shows its Qt type name.
QString KindName(const Variant& v) {
    switch (KindOf(v)) {
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Bool:
        return QStringLiteral("Boolean");
    case Kind::Int:
        return QStringLiteral("Integer");
    case Kind::Real:
        return QStringLiteral("Extended");
    case Kind::String:
        return QStringLiteral("String");
    case Kind::Date:
        return QStringLiteral("TDateTime");
    case Kind::Object:
        return QStringLiteral("oggetto");
    case Kind::Set:
        return QStringLiteral("insieme");
    case Kind::Array:
        return QStringLiteral("array");
    case Kind::Exception:
        return QStringLiteral("eccezione");
    case Kind::Other:
        break;
    }
    return QString::fromLatin1(v.typeName());
}

// Keeps integers in the smallest of two forms: 2147483647 stays an int and 2147483648 becomes a
// qlonglong. Integer results should go through here so that hosts see the narrow type whenever the
// value fits.
Variant MakeInt(qint64 n) {
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return Variant(static_cast<int>(n));
    return Variant(static_cast<qlonglong>(n));
}

// A null pointer gives the null value, not a reference to nothing.
Variant MakeObject(void* object) {
    return object ? QVariant::fromValue(ObjectRefValue{object}) : Variant();
}

// `object` may be null when only the answer matters, and it is left alone when the answer is
// false.
bool IsObject(const Variant& v, void** object) {
    if (v.typeId() != kObjectType)
        return false;
    void* p = static_cast<const ObjectRefValue*>(v.constData())->Object;
    if (!p)
        return false;
    if (object)
        *object = p;
    return true;
}

// The order sets the type of the result: decimal integers first, then '$' hexadecimal, then reals.
// '42' gives an integer, '$FF' gives 255, '2,5' gives 2.5. Blanks around the text are ignored,
// empty text is no number, and `number` is untouched on failure.
bool TryParseNumber(const QString& text, Variant& number) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // Digits beyond the 64-bit range fail here and are tried again as a real, so
    // '9223372036854775808' still parses but loses exactness.
    const qlonglong i = t.toLongLong(&ok);
    if (ok) {
        number = MakeInt(i);
        return true;
    }
    if (t.startsWith(QLatin1Char('$'))) {
        const qlonglong h = t.mid(1).toLongLong(&ok, 16);
        if (ok) {
            number = MakeInt(h);
            return true;
        }
        return false;
    }
    QString dotted = t;
    // A comma counts as a decimal point, never as a thousands separator: '1.234,5' becomes
    // '1.234.5' and is refused.
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    const double d = dotted.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        number = Variant(d);
        return true;
    }
    return false;
}

// Reals, numeric strings and dates are rounded, not truncated, and under the default rounding mode
// a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. True is -1, all bits set, which
// the bitwise operators in Binary depend on.
qint64 ToInt(const Variant& v) {
    qint64 fast = 0;
    if (FastInt(v, fast))
        return fast;
    switch (KindOf(v)) {
    case Kind::Int:
        return v.toLongLong();
    case Kind::Bool:
        return v.toBool() ? -1 : 0;
    case Kind::Real:
    case Kind::String:
    case Kind::Date: {
        const double d = KindOf(v) == Kind::Real ? v.toDouble() : ToReal(v);
        const double r = std::nearbyint(d);
        // Casting a double outside the 64-bit range is undefined, so the bounds sit a little
        // inside it. The negated form also refuses NaN, which fails both comparisons.
        if (!(r >= -9.2e18 && r <= 9.2e18))
            Fail(QStringLiteral("Il valore %1 è fuori dall'intervallo degli interi").arg(RealToText(d)));
        return static_cast<qint64>(r);
    }
    case Kind::Null:
        Fail(QStringLiteral("Impossibile convertire Null in Integer"));
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile convertire %1 in Integer").arg(KindName(v)));
}

// Dates become their serial number of days, and True is -1 as in ToInt. Null raises here; Binary
// returns null before it would need this conversion.
double ToReal(const Variant& v) {
    switch (KindOf(v)) {
    case Kind::Int:
    case Kind::Real:
        return v.toDouble();
    case Kind::Bool:
        return v.toBool() ? -1.0 : 0.0;
    case Kind::String: {
        Variant n;
        if (TryParseNumber(v.toString(), n))
            return n.toDouble();
        Fail(QStringLiteral("'%1' non è un numero valido").arg(v.toString()));
    }
    case Kind::Date:
        return DateToSerial(v);
    case Kind::Null:
        Fail(QStringLiteral("Impossibile convertire Null in un numero"));
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile convertire %1 in un numero").arg(KindName(v)));
}

// Numbers are true unless zero. Strings may be 'true' or 'false' in any case, or a number, so '0'
// is false; other text, including the empty string, raises. Dates, sets and objects have no truth
// value and raise too.
bool ToBool(const Variant& v) {
    if (v.typeId() == QMetaType::Bool)
        return *static_cast<const bool*>(v.constData());
    switch (KindOf(v)) {
    case Kind::Bool:
        return v.toBool();
    case Kind::Int:
        return v.toLongLong() != 0;
    case Kind::Real:
        return v.toDouble() != 0.0;
    case Kind::String: {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        Variant n;
        if (TryParseNumber(t, n))
            return n.toDouble() != 0.0;
        Fail(QStringLiteral("'%1' non è un valore booleano valido").arg(v.toString()));
    }
    case Kind::Null:
        Fail(QStringLiteral("Impossibile convertire Null in Boolean"));
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile convertire %1 in Boolean").arg(KindName(v)));
}

QString RealToText(double d) {
    if (std::isnan(d))
        return QStringLiteral("NAN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3.
    QString s = QString::number(d, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Going through an int drops the plus sign and leading zeros of the exponent: '1e+20'
        // becomes '1E20' and '1e-07' becomes '1E-7'.
        const int exp = s.mid(e + 1).toInt();
        s = s.left(e) + QLatin1Char('E') + QString::number(exp);
    }
    return s;
}

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}
QString TimeText(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}
QString DateTimeText(const QDateTime& dt) {
    // A midnight time is not shown, so a date and time at 00:00:00 reads as a plain date.
    if (dt.time() == QTime(0, 0))
        return DateText(dt.date());
    return DateText(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
}

// Null gives the empty text, while objects and arrays have no text and raise. Sets list their
// elements through this same method, so [1, True] reads '[1,True]', and a set holding an object
// raises as well.
QString ToText(const Variant& v) {
    switch (KindOf(v)) {
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
    case Kind::String:
        return v.toString();
    case Kind::Real:
        return RealToText(v.toDouble());
    case Kind::Date:
        if (v.typeId() == QMetaType::QDate)
            return DateText(v.toDate());
        if (v.typeId() == QMetaType::QTime)
            return TimeText(v.toTime());
        return DateTimeText(v.toDateTime());
    case Kind::Exception:
        return static_cast<const ExceptionValue*>(v.constData())->Message;
    case Kind::Set: {
        QStringList parts;
        for (const Variant& e : static_cast<const SetValue*>(v.constData())->Items)
            parts << ToText(e);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile convertire %1 in String").arg(KindName(v)));
}

// Whole days since the epoch plus the time as a fraction of a day: 1 January 1900 at 18:00 is
// 2.75, and a bare time of 12:00 is 0.5. Other kinds go to ToReal, which calls back only for the
// three date types handled above, so the two cannot loop.
double DateToSerial(const Variant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return static_cast<double>(v.toDate().toJulianDay() - kEpochJulian);
    case QMetaType::QTime:
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return static_cast<double>(dt.date().toJulianDay() - kEpochJulian) +
               dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    default:
        return ToReal(v);
    }
}

Variant SerialToDateTime(double serial) {
    // Checked before the casts below; written as a negation so that NaN is refused too.
    if (!(serial > -700000.0 && serial < 3000000.0))
        Fail(QStringLiteral("Data non valida: %1").arg(RealToText(serial)));
    // floor, not truncation, keeps the time positive before the epoch: -0.25 is day -1 at 18:00,
    // just as DateToSerial writes it.
    const double days = std::floor(serial);
    qint64 ms = std::llround((serial - days) * 86400000.0);
    qint64 jd = kEpochJulian + static_cast<qint64>(days);
    // Rounding to milliseconds can reach a full day, as with a fraction of 0.9999999999. It is
    // carried into the next day, since 24:00 is not a valid time.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++jd;
    }
    const QDate date = QDate::fromJulianDay(jd);
    if (ms == 0)
        return QDateTime(date, QTime(0, 0));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Bit n stands for element n, so [0,1] is 3. Null is the empty mask and an integer is taken as a
// mask already.
qint64 SetToMask(const Variant& v) {
    switch (KindOf(v)) {
    case Kind::Int:
        return v.toLongLong();
    case Kind::Set: {
        qint64 mask = 0;
        for (const Variant& e : static_cast<const SetValue*>(v.constData())->Items) {
            // A string of one character counts by its character code, so '!' sets bit 33; longer
            // strings must read as numbers, so '12' sets bit 12.
            const qint64 n = KindOf(e) == Kind::String && e.toString().size() == 1
                                 ? e.toString().at(0).unicode()
                                 : ToInt(e);
            // A mask has 64 bits, and shifting by any other amount is undefined.
            if (n < 0 || n > 63)
                Fail(QStringLiteral("L'elemento %1 non può stare in un insieme di proprietà").arg(n));
            mask |= qint64(1) << n;
        }
        return mask;
    }
    case Kind::Null:
        return 0;
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile convertire %1 in un insieme").arg(KindName(v)));
}

// Sets and arrays are searched element by element with Equal, which can itself raise for kinds
// that do not compare, such as True against 1. Nothing is in a null set.
bool InSet(const Variant& x, const Variant& set) {
    switch (KindOf(set)) {
    case Kind::Set:
        for (const Variant& e : static_cast<const SetValue*>(set.constData())->Items)
            if (Equal(x, e))
                return true;
        return false;
    case Kind::Array:
        for (const Variant& e : static_cast<const ArrayValue*>(set.constData())->Data->Items)
            if (Equal(x, e))
                return true;
        return false;
    // An integer on the right is a bit mask: 1 in 3 is true, 2 in 3 is false. An element outside 0
    // to 63 is simply absent, while one that cannot become an integer raises.
    case Kind::Int: {
        const qint64 n = ToInt(x);
        return n >= 0 && n <= 63 && (set.toLongLong() & (qint64(1) << n)) != 0;
    }
    case Kind::Null:
        return false;
    default:
        break;
    }
    Fail(QStringLiteral("L'operando destro di 'in' non è un insieme"));
}

// Returns -1, 0 or 1 and is the one ordering behind '<', '>', '<=' and '>='. Kinds with no common
// ground raise.
int Compare(const Variant& a, const Variant& b) {
    {
        qint64 x = 0, y = 0;
        if (FastInt(a, x) && FastInt(b, y))
            return x < y ? -1 : x > y ? 1 : 0;
    }
    const Kind ka = KindOf(a), kb = KindOf(b);
    // Two nulls are equal, and null sorts below anything else. Deciding this first keeps nulls out
    // of the conversions below, which would raise on some of them.
    if (ka == Kind::Null || kb == Kind::Null)
        return ka == kb ? 0 : ka == Kind::Null ? -1 : 1;
    if (ka == Kind::String && kb == Kind::String) {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ka == Kind::Int && kb == Kind::Int) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ka == Kind::Bool && kb == Kind::Bool)
        return int(a.toBool()) - int(b.toBool());
    if (ka == Kind::Object && kb == Kind::Object) {
        void *x = nullptr, *y = nullptr;
        IsObject(a, &x);
        IsObject(b, &y);
        // Addresses give an order that is consistent but has no meaning to a script; std::less
        // makes it well defined for unrelated pointers.
        return x == y ? 0 : std::less<void*>()(x, y) ? -1 : 1;
    }
    // Compared as masks, so order and repeats do not matter: [1,2] equals [2,1] and also the
    // integer 6. Elements outside 0 to 63 raise in SetToMask.
    if (ka == Kind::Set || kb == Kind::Set) {
        const qint64 x = SetToMask(a), y = SetToMask(b);
        return x == y ? 0 : x < y ? -1 : 1;
    }
    const bool na = ka == Kind::Int || ka == Kind::Real || ka == Kind::Date;
    const bool nb = kb == Kind::Int || kb == Kind::Real || kb == Kind::Date;
    if ((na || ka == Kind::String) && (nb || kb == Kind::String)) {
        // A string against a number compares as a number, as variants do.
        const Variant x = na ? a : Numeric(a, b, Op::Eq);
        const Variant y = nb ? b : Numeric(b, a, Op::Eq);
        // Dates compare by serial, so a date can be set against a number or numeric text. '10'
        // against 9 is 10 against 9 and gives 1, whereas '10' against '9' was settled above as
        // text and gives -1.
        const double dx = ka == Kind::Date ? DateToSerial(x) : x.toDouble();
        const double dy = kb == Kind::Date ? DateToSerial(y) : y.toDouble();
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    Mismatch(a, b, "=");
}

// Softer than Compare: null against a value, an object against another kind, and a string that is
// no number against a non-string are unequal instead of errors. What remains is left to Compare
// and may still raise.
bool Equal(const Variant& a, const Variant& b) {
    {
        qint64 x = 0, y = 0;
        if (FastInt(a, x) && FastInt(b, y))
            return x == y;
    }
    const Kind ka = KindOf(a), kb = KindOf(b);
    if (ka == Kind::Null || kb == Kind::Null)
        return ka == kb;
    if (ka == Kind::Object || kb == Kind::Object) {
        if (ka != kb)
            return false;
    }
    if ((ka == Kind::String) != (kb == Kind::String)) {
        // 'abc' = 5 is simply false rather than an error.
        Variant n;
        const Variant& s = ka == Kind::String ? a : b;
        if (!TryParseNumber(s.toString(), n))
            return false;
    }
    return Compare(a, b) == 0;
}

Variant Unary(Op op, const Variant& a) {
    const Kind k = KindOf(a);
    // Null passes through unchanged, even for 'not'.
    if (k == Kind::Null)
        return a;
    switch (op) {
    case Op::Not:
        if (k == Kind::Bool)
            return Variant(!a.toBool());
        // On an integer 'not' flips the bits: not 5 is -6.
        if (k == Kind::Int)
            return MakeInt(~a.toLongLong());
        break;
    case Op::Neg:
        if (k == Kind::Int) {
            const qint64 n = a.toLongLong();
            // The smallest 64-bit integer has no positive counterpart.
            if (n == std::numeric_limits<qint64>::min())
                Fail(QStringLiteral("Overflow aritmetico"));
            return MakeInt(-n);
        }
        if (k == Kind::Real)
            return Variant(-a.toDouble());
        // Numeric returns an integer or a real or raises, so this calls itself at most once: -'5'
        // gives -5.
        if (k == Kind::String)
            return Unary(op, Numeric(a, a, op));
        break;
    case Op::Plus:
        if (k == Kind::Int || k == Kind::Real)
            return a;
        if (k == Kind::String)
            return Numeric(a, a, op);
        break;
    default:
        break;
    }
    Fail(QStringLiteral("Tipo non valido per l'operatore '%1': %2")
             .arg(QLatin1String(OpText(op)), KindName(a)));
}

// The order of the steps is the meaning of the operators. Comparisons and 'in' come before the
// null rule because they define an answer for null; text joining and set and date arithmetic come
// before Numeric because it would refuse those operands or read text as numbers.
Variant Binary(Op op, const Variant& a, const Variant& b) {
    {
        qint64 x = 0, y = 0;
        if (FastInt(a, x) && FastInt(b, y)) {
            bool done = false;
            // Two plain integers usually finish here without going through KindOf.
            Variant r = FastBinary(op, x, y, done);
            if (done)
                return r;
        }
    }
    switch (op) {
    case Op::Eq:
        return Variant(Equal(a, b));
    case Op::Ne:
        return Variant(!Equal(a, b));
    case Op::Lt:
        return Variant(Compare(a, b) < 0);
    case Op::Gt:
        return Variant(Compare(a, b) > 0);
    case Op::Le:
        return Variant(Compare(a, b) <= 0);
    case Op::Ge:
        return Variant(Compare(a, b) >= 0);
    case Op::In:
        return Variant(InSet(a, b));
    default:
        break;
    }
    Kind ka = KindOf(a), kb = KindOf(b);
    if (ka == Kind::Null || kb == Kind::Null) {
        // Null with a boolean raises, since a condition has to be true or false. Null with a
        // number is bitwise arithmetic and gives null.
        if (op == Op::And || op == Op::Or || op == Op::Xor) {
            if (ka == Kind::Bool || kb == Kind::Bool)
                Fail(QStringLiteral("Valore Null in un'espressione logica"));
        }
        return Variant(); // null spreads through arithmetic
    }
    // Two booleans give a boolean, any other pair gives an integer. Both operands are already
    // evaluated here, so skipping the right one is not possible at this point.
    if (op == Op::And || op == Op::Or || op == Op::Xor) {
        if (ka == Kind::Bool && kb == Kind::Bool) {
            const bool x = a.toBool(), y = b.toBool();
            return Variant(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
        }
        if ((ka == Kind::Set || kb == Kind::Set))
            Mismatch(a, b, OpText(op));
        // A boolean becomes 0 or -1, so True and 6 is 6 and False or 6 is 6. Reals are rounded by
        // ToInt first.
        const qint64 x = ka == Kind::Bool ? ToInt(a) : ToInt(Numeric(a, b, op));
        const qint64 y = kb == Kind::Bool ? ToInt(b) : ToInt(Numeric(b, a, op));
        return MakeInt(op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y));
    }
    // Only two strings are joined: '2' + '3' is '23', but '2' + 3 goes on to Numeric and gives 5.
    if (op == Op::Add && ka == Kind::String && kb == Kind::String)
        return Variant(a.toString() + b.toString());
    if ((ka == Kind::Set || kb == Kind::Set) && (op == Op::Add || op == Op::Sub || op == Op::Mul))
        return SetUnion(a, b, op);
    if ((op == Op::Add || op == Op::Sub) && (IsDateKind(a) || IsDateKind(b))) {
        if (IsDateKind(a) && IsDateKind(b)) {
            // The difference of two dates is a real number of days, 1.5 for a day and a half.
            if (op == Op::Sub)
                return Variant(DateToSerial(a) - DateToSerial(b));
            return SerialToDateTime(DateToSerial(a) + DateToSerial(b)); // a date plus a time of day
        }
        if (IsDateKind(a)) {
            const double r = DateToSerial(a) + (op == Op::Add ? 1 : -1) * ToReal(Numeric(b, a, op));
            // A pure date moved by whole days stays a date; moved by a fraction it gains a time: a
            // date plus 1 is the next day, a date plus 0.5 is noon of the same day.
            if (a.typeId() == QMetaType::QDate && r == std::floor(r))
                return SerialToDateTime(r).toDate();
            return SerialToDateTime(r);
        }
        if (op == Op::Add) {
            const double r = ToReal(Numeric(a, b, op)) + DateToSerial(b);
            return SerialToDateTime(r);
        }
        // A number minus a date has no meaning and raises.
        Mismatch(a, b, OpText(op));
    }
    // Numeric would refuse a boolean as well, but when called for b it names the operands in
    // reverse; checking here keeps them as written.
    if (ka == Kind::Bool || kb == Kind::Bool)
        Mismatch(a, b, OpText(op));
    // The kinds are read again because strings have turned into integers or reals. Integer
    // arithmetic needs both sides whole, so 7 + '3' is the integer 10 and 7 + '3,5' is the real
    // 10.5.
    const Variant x = Numeric(a, b, op), y = Numeric(b, a, op);
    ka = KindOf(x);
    kb = KindOf(y);
    const bool ints = ka == Kind::Int && kb == Kind::Int;
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
        if (ints) {
            qint64 r = 0;
            const qint64 p = x.toLongLong(), q = y.toLongLong();
            const bool overflow = op == Op::Add   ? __builtin_add_overflow(p, q, &r)
                                  : op == Op::Sub ? __builtin_sub_overflow(p, q, &r)
                                                  : __builtin_mul_overflow(p, q, &r);
            if (overflow)
                Fail(QStringLiteral("Overflow aritmetico"));
            return MakeInt(r);
        } else {
            const double p = x.toDouble(), q = y.toDouble();
            return RealResult(op == Op::Add ? p + q : op == Op::Sub ? p - q : p * q);
        }
    // Gives a real even for whole operands, which is why two integers also come here from the
    // short path: 6 / 3 is the real 2.
    case Op::Div: {
        const double q = y.toDouble();
        if (q == 0.0)
            Fail(QStringLiteral("Divisione per zero"));
        return RealResult(x.toDouble() / q);
    }
    case Op::IntDiv:
    case Op::Mod: {
        // Real operands are rounded before dividing, not after: 7.5 div 2 is 8 div 2, which is 4.
        const qint64 p = ToInt(x), q = ToInt(y);
        if (q == 0)
            Fail(QStringLiteral("Divisione per zero"));
        // Avoids the undefined division of the smallest integer by -1; Unary raises the overflow
        // for that value.
        if (q == -1)
            return op == Op::Mod ? MakeInt(0) : Unary(Op::Neg, MakeInt(p));
        return MakeInt(op == Op::Mod ? p % q : p / q);
    }
    case Op::Shl:
    case Op::Shr: {
        const qint64 p = ToInt(x), q = ToInt(y);
        // C++ leaves shifts by a negative count or by 64 and more undefined; here all bits are
        // taken as shifted out.
        if (q < 0 || q > 63)
            return MakeInt(0);
        // Shifting as unsigned makes 'shr' fill with zeros instead of copying the sign, so -1 shr
        // 63 is 1. It also lets 'shl' drop high bits without raising, unlike '*'.
        return MakeInt(op == Op::Shl ? static_cast<qint64>(static_cast<quint64>(p) << q)
                                     : static_cast<qint64>(static_cast<quint64>(p) >> q));
    }
    default:
        break;
    }
    Mismatch(a, b, OpText(op));
}

} // namespace script
