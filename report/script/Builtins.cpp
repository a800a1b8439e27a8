/*
 * Implements the functions and named constants that scripts can use without declaring them. A
 * function reads its arguments from a list through small converters and returns a Variant; those
 * that act as procedures return an empty one and may write results back into the list. The
 * kBuiltins table ties each name to its argument limits, a mask of the arguments written back and
 * the function. FindBuiltin turns a lower-case name into a table index and Builtin turns the index
 * into the entry. Many functions use a[0] and later arguments directly, so the argument count must
 * be checked against the entry before the call.
 */
#include "Builtins.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>
#include <numbers>

namespace script {

namespace {

using Args = QList<Variant>;

// Raises a script error of class EConvertError. As it never returns, callers go on after a failed
// check without an else.
[[noreturn]] void ConvertError(const QString& message) {
    throw EScriptError(message, QStringLiteral("EConvertError"));
}

// value(i) gives an empty Variant for a missing argument, so this and the two converters below
// never read past the list.
QString Str(const Args& a, int i) {
    return ToText(a.value(i));
}
qint64 Int(const Args& a, int i) {
    return ToInt(a.value(i));
}
double Real(const Args& a, int i) {
    return ToReal(a.value(i));
}

// Counts control characters as blank along with the space, but not the no-break space, which
// QString::trimmed would remove.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// Tries the formats in turn and takes the first that gives a real date. The day comes before the
// month, so "3/4/2024" is 3 April; only the dashed form with the year in front differs. ok is set
// on both outcomes.
QDate ParseDate(const QString& text, bool& ok) {
    static const char* const formats[] = {"d/M/yyyy", "d.M.yyyy", "d-M-yyyy", "yyyy-M-d", "d/M/yy", "d.M.yy"};
    const QString t = text.trimmed();
    for (const char* f : formats) {
        QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19xx. Years before 1950 move up a century, so "24"
            // becomes 2024 and "75" stays 1975. The test for "yyyy" is needed because such a
            // format also ends in "yy"; a year written in full is left as it is.
            if (QLatin1String(f).endsWith(QLatin1String("yy")) &&
                !QLatin1String(f).endsWith(QLatin1String("yyyy")) && d.year() < 1950)
                d = d.addYears(100);
            ok = true;
            return d;
        }
    }
    ok = false;
    return QDate();
}

// Hours run from 0 to 23 and seconds may be left out.
QTime ParseTime(const QString& text, bool& ok) {
    static const char* const formats[] = {"H:mm:ss", "H:mm", "H:mm:ss.zzz"};
    for (const char* f : formats) {
        const QTime t = QTime::fromString(text.trimmed(), QLatin1String(f));
        if (t.isValid()) {
            ok = true;
            return t;
        }
    }
    ok = false;
    return QTime();
}

// Splits at the first space into date and time. A date alone means midnight; a time alone fails,
// because the first part must be a date. When ok is false the result is not usable.
QDateTime ParseDateTime(const QString& text, bool& ok) {
    const QString t = text.trimmed();
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    if (space < 0) {
        const QDate d = ParseDate(t, ok);
        return QDateTime(d, QTime(0, 0));
    }
    const QDate d = ParseDate(t.left(space), ok);
    if (!ok)
        return QDateTime();
    const QTime tm = ParseTime(t.mid(space + 1), ok);
    return QDateTime(d, tm);
}

// Keeps integers as integers, so callers such as Abs, Min and Sqr need not pass large values
// through a double. Text that reads as a number is parsed, and anything else goes through ToReal.
Variant NumberArg(const Args& a, int i) {
    const Variant& v = a.value(i);
    const Kind k = KindOf(v);
    if (k == Kind::Int || k == Kind::Real)
        return v;
    Variant n;
    if (k == Kind::String && TryParseNumber(v.toString(), n))
        return n;
    return Variant(ToReal(v));
}

// Gives Format its values as a flat list. Null becomes an empty list and a single value a list of
// one, so the argument need not be a set or an array.
QList<Variant> ListOf(const Variant& v) {
    switch (KindOf(v)) {
    case Kind::Set:
        return static_cast<const SetValue*>(v.constData())->Items;
    case Kind::Array:
        return static_cast<const ArrayValue*>(v.constData())->Data->Items;
    case Kind::Null:
        return {};
    default:
        break;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList l = v.toList();
        return QList<Variant>(l.begin(), l.end());
    }
    return {v};
}

// ---------------------------------------------------------------- functions

Variant fIntToStr(Args& a, BuiltinEnv&) {
    return QString::number(Int(a, 0));
}
// Accepts surrounding blanks and a '$' prefix for hexadecimal: "$FF" gives 255. Empty text or a
// fraction such as "12.5" is a conversion error, and the message quotes the text as it was passed.
Variant fStrToInt(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0).trimmed();
    bool ok = false;
    qlonglong n = s.startsWith(QLatin1Char('$')) ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
    if (!ok)
        ConvertError(QStringLiteral("'%1' non è un valore intero valido").arg(Str(a, 0)));
    return MakeInt(n);
}
// Falls back on the second argument when the first does not convert. The default is converted only
// then, and its own failure is not caught.
Variant fStrToIntDef(Args& a, BuiltinEnv& env) {
    try {
        return fStrToInt(a, env);
    } catch (const EScriptError&) {
        return MakeInt(Int(a, 1));
    }
}
Variant fFloatToStr(Args& a, BuiltinEnv&) {
    return RealToText(Real(a, 0));
}
// The result is a real even for whole numbers: "3" gives 3.0.
Variant fStrToFloat(Args& a, BuiltinEnv&) {
    Variant n;
    if (!TryParseNumber(Str(a, 0), n))
        ConvertError(QStringLiteral("'%1' non è un numero valido").arg(Str(a, 0)));
    return Variant(n.toDouble());
}
Variant fStrToFloatDef(Args& a, BuiltinEnv&) {
    Variant n;
    if (!TryParseNumber(Str(a, 0), n))
        return Variant(Real(a, 1));
    return Variant(n.toDouble());
}
Variant fFormatFloat(Args& a, BuiltinEnv&) {
    return FormatFloat(Str(a, 0), Real(a, 1));
}
Variant fFormat(Args& a, BuiltinEnv&) {
    return FormatText(Str(a, 0), a.size() > 1 ? ListOf(a[1]) : QList<Variant>());
}
// Positions count from 1: Copy('Report', 3, 2) takes mid(2, 2), which is "po". A start below 1 is
// raised to 1 without shortening the count, so Copy('abc', 0, 2) is "ab". Without a count the rest
// of the text is taken.
Variant fCopy(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0);
    qint64 index = Int(a, 1);
    qint64 count = a.size() > 2 ? Int(a, 2) : std::numeric_limits<int>::max();
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return QString(QLatin1String(""));
    return s.mid(index - 1, std::min<qint64>(count, s.size()));
}
// indexOf counts from 0 and gives -1 for no match, so adding 1 yields a position from 1, or 0 when
// not found. Empty text is handled first, since indexOf would find it at the start.
Variant fPos(Args& a, BuiltinEnv&) {
    const QString sub = Str(a, 0);
    if (sub.isEmpty())
        return 0;
    return MakeInt(Str(a, 1).indexOf(sub) + 1);
}
// The start and the result both count from 1: searching "banana" for "a" from 3 looks from index
// 2, finds index 3 and answers 4.
Variant fPosEx(Args& a, BuiltinEnv&) {
    const QString sub = Str(a, 0);
    const qint64 from = a.size() > 2 ? Int(a, 2) : 1;
    if (sub.isEmpty() || from < 1)
        return 0;
    return MakeInt(Str(a, 1).indexOf(sub, from - 1) + 1);
}
// Arrays answer their number of elements; any other value answers the length of its text form, in
// UTF-16 units.
Variant fLength(Args& a, BuiltinEnv&) {
    if (KindOf(a[0]) == Kind::Array)
        return MakeInt(static_cast<const ArrayValue*>(a[0].constData())->Data->Items.size());
    return MakeInt(Str(a, 0).size());
}
// Uses IsBlank at both ends, so control characters go too. Text made only of blanks ends with b
// equal to e and gives an empty result.
Variant fTrim(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0);
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}
Variant fTrimLeft(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0);
    qsizetype b = 0;
    while (b < s.size() && IsBlank(s.at(b)))
        ++b;
    return s.mid(b);
}
Variant fTrimRight(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0);
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s.at(e - 1)))
        --e;
    return s.left(e);
}
Variant fUpperCase(Args& a, BuiltinEnv&) {
    return Str(a, 0).toUpper();
}
Variant fLowerCase(Args& a, BuiltinEnv&) {
    return Str(a, 0).toLower();
}
// The result is a single UTF-16 unit, so codes above 0xFFFF are refused rather than split in two.
Variant fChr(Args& a, BuiltinEnv&) {
    const qint64 n = Int(a, 0);
    if (n < 0 || n > 0xFFFF)
        Fail(QStringLiteral("Codice di carattere non valido: %1").arg(n));
    return QString(QChar(static_cast<char16_t>(n)));
}
// Text must be exactly one unit long; both an empty and a longer text raise an error. Booleans
// give 0 or 1.
Variant fOrd(Args& a, BuiltinEnv&) {
    const Variant& v = a[0];
    switch (KindOf(v)) {
    case Kind::String: {
        const QString s = v.toString();
        if (s.size() != 1)
            Fail(QStringLiteral("Ord richiede un carattere"));
        return MakeInt(s.at(0).unicode());
    }
    case Kind::Bool:
        return MakeInt(v.toBool() ? 1 : 0);
    default:
        return MakeInt(ToInt(v));
    }
}
Variant fStringReplace(Args& a, BuiltinEnv&) {
    QString s = Str(a, 0);
    const QString from = Str(a, 1), to = Str(a, 2);
    // The set arrives as a bit mask in which an element's ordinal is its bit: rfReplaceAll (0) is
    // 1 and rfIgnoreCase (1) is 2. Without flags, only the first exact match is replaced.
    const qint64 flags = a.size() > 3 ? SetToMask(a[3]) : 0;
    // Empty search text would match between all characters, so the text is returned unchanged.
    if (from.isEmpty())
        return s;
    const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & 1)
        return s.replace(from, to, cs);
    const qsizetype at = s.indexOf(from, 0, cs);
    if (at >= 0)
        s.replace(at, from.size(), to);
    return s;
}
// Lowers everything, then raises each letter that follows the start, a space, a dash, an
// apostrophe or a dot: "ANNA DELL'ORTO" becomes "Anna Dell'Orto". Digits do not start a word, so
// "3rd" stays as it is.
Variant fNameCase(Args& a, BuiltinEnv&) {
    QString s = Str(a, 0).toLower();
    bool start = true;
    for (QChar& c : s) {
        if (c.isLetter()) {
            if (start)
                c = c.toUpper();
            start = false;
        } else {
            start = c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('\'') || c == QLatin1Char('.');
        }
    }
    return s;
}
// Quotes inside the text are doubled so that it stays one literal: it's becomes 'it''s'.
Variant fQuotedStr(Args& a, BuiltinEnv&) {
    QString s = Str(a, 0);
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}
// Edits a copy and stores it in a[0], which the table marks as written back. A start outside the
// text or a count below 1 removes nothing.
Variant fDelete(Args& a, BuiltinEnv&) {
    QString s = Str(a, 0);
    const qint64 index = Int(a, 1), count = Int(a, 2);
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, std::min<qint64>(count, s.size()));
    a[0] = s;
    return Variant();
}
Variant fInsert(Args& a, BuiltinEnv&) {
    QString s = Str(a, 1);
    qint64 index = Int(a, 2);
    // A position before the text inserts at the front, and one beyond it appends: size + 1 is the
    // place after the last character.
    index = std::clamp<qint64>(index, 1, s.size() + 1);
    s.insert(index - 1, Str(a, 0));
    a[1] = s;
    return Variant();
}
Variant fSameText(Args& a, BuiltinEnv&) {
    return Str(a, 0).compare(Str(a, 1), Qt::CaseInsensitive) == 0;
}
// QString::compare promises only a sign, so the result is reduced to -1, 0 or 1.
Variant fCompareText(Args& a, BuiltinEnv&) {
    const int c = Str(a, 0).compare(Str(a, 1), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
Variant fCompareStr(Args& a, BuiltinEnv&) {
    const int c = Str(a, 0).compare(Str(a, 1), Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
Variant fStringOfChar(Args& a, BuiltinEnv&) {
    const QString c = Str(a, 0);
    const qint64 n = Int(a, 1);
    if (c.isEmpty() || n <= 0)
        return QString(QLatin1String(""));
    // Limits how much memory a single call from a script can claim.
    if (n > 10'000'000)
        Fail(QStringLiteral("Stringa troppo lunga"));
    return QString(static_cast<qsizetype>(n), c.at(0));
}
Variant fDupeString(Args& a, BuiltinEnv&) {
    const QString s = Str(a, 0);
    const qint64 n = Int(a, 1);
    if (n <= 0)
        return QString(QLatin1String(""));
    if (n * s.size() > 10'000'000)
        Fail(QStringLiteral("Stringa troppo lunga"));
    return s.repeated(static_cast<qsizetype>(n));
}
// A negative count is raised to 0, because QString::left would otherwise return the whole text;
// RightStr does the same.
Variant fLeftStr(Args& a, BuiltinEnv&) {
    return Str(a, 0).left(std::max<qint64>(0, Int(a, 1)));
}
Variant fRightStr(Args& a, BuiltinEnv&) {
    return Str(a, 0).right(std::max<qint64>(0, Int(a, 1)));
}
// The digits are a minimum width: 255 with 4 gives "00FF", and longer numbers are not cut. Through
// the unsigned cast a negative number shows its 64-bit pattern, so -1 gives sixteen F's.
Variant fIntToHex(Args& a, BuiltinEnv&) {
    const qint64 n = Int(a, 0);
    const int digits = a.size() > 1 ? static_cast<int>(std::clamp<qint64>(Int(a, 1), 0, 16)) : 0;
    return QString::number(static_cast<quint64>(n), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
Variant fVarToStr(Args& a, BuiltinEnv&) {
    return ToText(a[0]);
}
Variant fVarIsNull(Args& a, BuiltinEnv&) {
    return KindOf(a[0]) == Kind::Null;
}
Variant fValidInt(Args& a, BuiltinEnv&) {
    bool ok = false;
    Str(a, 0).trimmed().toLongLong(&ok);
    return ok;
}
Variant fValidFloat(Args& a, BuiltinEnv&) {
    Variant n;
    return TryParseNumber(Str(a, 0), n);
}
// Accepts a date with or without a time after it, but not a time alone.
Variant fValidDate(Args& a, BuiltinEnv&) {
    bool ok = false;
    ParseDateTime(Str(a, 0), ok);
    return ok;
}

Variant fRound(Args& a, BuiltinEnv&) {
    return MakeInt(ToInt(NumberArg(a, 0)));
}
Variant fTrunc(Args& a, BuiltinEnv&) {
    const Variant v = NumberArg(a, 0);
    if (KindOf(v) == Kind::Int)
        return v;
    const double t = std::trunc(v.toDouble());
    // Casting a double outside the 64-bit range is undefined, so the limits lie just inside it.
    // The test is written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(t > -9.2e18 && t < 9.2e18))
        Fail(QStringLiteral("Il valore %1 è fuori dall'intervallo degli interi")
                 .arg(RealToText(v.toDouble())));
    return MakeInt(static_cast<qint64>(t));
}
// Cuts towards zero but stays a real: Int(-2.7) is -2.0, and Frac of the same number is -0.7.
// Trunc is the one that gives an integer.
Variant fInt(Args& a, BuiltinEnv&) {
    return Variant(std::trunc(Real(a, 0)));
}
Variant fFrac(Args& a, BuiltinEnv&) {
    const double d = Real(a, 0);
    return Variant(d - std::trunc(d));
}
Variant fAbs(Args& a, BuiltinEnv&) {
    const Variant v = NumberArg(a, 0);
    // Negation goes through the script's own operator, so an integer gets the same treatment as
    // with a minus sign in a script.
    if (KindOf(v) == Kind::Int)
        return v.toLongLong() < 0 ? Unary(Op::Neg, v) : v;
    return Variant(std::fabs(v.toDouble()));
}
Variant fSqrt(Args& a, BuiltinEnv&) {
    const double d = Real(a, 0);
    // Raises a script error where the C library would return NaN and let it spread through the
    // report.
    if (d < 0)
        Fail(QStringLiteral("Operazione in virgola mobile non valida: radice di un numero negativo"));
    return Variant(std::sqrt(d));
}
// Multiplies with the script's own operator, so the result has the type that x * x would have.
Variant fSqr(Args& a, BuiltinEnv&) {
    const Variant v = NumberArg(a, 0);
    return Binary(Op::Mul, v, v);
}
// Returns the chosen value with its own type, so an integer stays an integer. When both are equal
// the first one is returned, in Max as well.
Variant fMin(Args& a, BuiltinEnv&) {
    const Variant x = NumberArg(a, 0), y = NumberArg(a, 1);
    return Compare(x, y) <= 0 ? x : y;
}
Variant fMax(Args& a, BuiltinEnv&) {
    const Variant x = NumberArg(a, 0), y = NumberArg(a, 1);
    return Compare(x, y) >= 0 ? x : y;
}
Variant fPower(Args& a, BuiltinEnv&) {
    const double r = std::pow(Real(a, 0), Real(a, 1));
    // Catches both overflow and undefined results: 0 to the power -1 is infinite, and a negative
    // base with a fractional exponent is NaN.
    if (!std::isfinite(r))
        Fail(QStringLiteral("Operazione in virgola mobile non valida"));
    return Variant(r);
}
Variant fExp(Args& a, BuiltinEnv&) {
    return Variant(std::exp(Real(a, 0)));
}
Variant fLn(Args& a, BuiltinEnv&) {
    const double d = Real(a, 0);
    // Zero is refused along with negatives, since its logarithm is minus infinity.
    if (d <= 0)
        Fail(QStringLiteral("Operazione in virgola mobile non valida: logaritmo di un numero non positivo"));
    return Variant(std::log(d));
}
Variant fSin(Args& a, BuiltinEnv&) {
    return Variant(std::sin(Real(a, 0)));
}
Variant fCos(Args& a, BuiltinEnv&) {
    return Variant(std::cos(Real(a, 0)));
}
Variant fArcTan(Args& a, BuiltinEnv&) {
    return Variant(std::atan(Real(a, 0)));
}
Variant fPi(Args&, BuiltinEnv&) {
    return Variant(std::numbers::pi);
}
// Testing the lowest bit works for negatives as well: -3 is odd, whereas its remainder by 2 would
// be -1.
Variant fOdd(Args& a, BuiltinEnv&) {
    return (Int(a, 0) & 1) != 0;
}
Variant fCeil(Args& a, BuiltinEnv&) {
    return MakeInt(static_cast<qint64>(std::ceil(Real(a, 0))));
}
Variant fFloor(Args& a, BuiltinEnv&) {
    return MakeInt(static_cast<qint64>(std::floor(Real(a, 0))));
}
// Adds with the script's own operator and stores the sum in a[0], which the table marks as written
// back. The step is 1 when left out. Dec mirrors this.
Variant fInc(Args& a, BuiltinEnv&) {
    a[0] = Binary(Op::Add, a[0], a.size() > 1 ? a[1] : Variant(1));
    return Variant();
}
Variant fDec(Args& a, BuiltinEnv&) {
    a[0] = Binary(Op::Sub, a[0], a.size() > 1 ? a[1] : Variant(1));
    return Variant();
}

Variant fDate(Args&, BuiltinEnv&) {
    return QDate::currentDate();
}
Variant fTime(Args&, BuiltinEnv&) {
    return QTime::currentTime();
}
Variant fNow(Args&, BuiltinEnv&) {
    return QDateTime::currentDateTime();
}
Variant fFormatDateTime(Args& a, BuiltinEnv&) {
    return FormatDateTime(Str(a, 0), a[1]);
}
// Going through ToDateTime lets this and the functions below take a date, a time, both together or
// a serial number; Null raises a conversion error.
Variant fDateToStr(Args& a, BuiltinEnv&) {
    return DateText(ToDateTime(a[0]).date());
}
Variant fTimeToStr(Args& a, BuiltinEnv&) {
    return TimeText(ToDateTime(a[0]).time());
}
Variant fDateTimeToStr(Args& a, BuiltinEnv&) {
    return DateTimeText(ToDateTime(a[0]));
}
// The whole text must be a date; one followed by a time is refused here and belongs to
// StrToDateTime.
Variant fStrToDate(Args& a, BuiltinEnv&) {
    bool ok = false;
    const QDate d = ParseDate(Str(a, 0), ok);
    if (!ok)
        ConvertError(QStringLiteral("'%1' non è una data valida").arg(Str(a, 0)));
    return d;
}
Variant fStrToTime(Args& a, BuiltinEnv&) {
    bool ok = false;
    const QTime t = ParseTime(Str(a, 0), ok);
    if (!ok)
        ConvertError(QStringLiteral("'%1' non è un'ora valida").arg(Str(a, 0)));
    return t;
}
Variant fStrToDateTime(Args& a, BuiltinEnv&) {
    bool ok = false;
    const QDateTime dt = ParseDateTime(Str(a, 0), ok);
    if (!ok)
        ConvertError(QStringLiteral("'%1' non è una data e ora valida").arg(Str(a, 0)));
    return dt;
}
Variant fDayOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).date().day();
}
Variant fMonthOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).date().month();
}
Variant fYearOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).date().year();
}
Variant fHourOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).time().hour();
}
Variant fMinuteOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).time().minute();
}
Variant fSecondOf(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).time().second();
}
// QDate accepts years beyond this range, so the year is checked separately. A day that the month
// does not have, such as 31 February, is an error and does not roll over.
Variant fEncodeDate(Args& a, BuiltinEnv&) {
    const qint64 y = Int(a, 0), m = Int(a, 1), d = Int(a, 2);
    const QDate date(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    if (y < 1 || y > 9999 || !date.isValid())
        ConvertError(QStringLiteral("Data non valida: %1-%2-%3").arg(y).arg(m).arg(d));
    return date;
}
// Milliseconds default to 0. An hour of 24 is not valid.
Variant fEncodeTime(Args& a, BuiltinEnv&) {
    const QTime t(static_cast<int>(Int(a, 0)), static_cast<int>(Int(a, 1)), static_cast<int>(Int(a, 2)),
                  static_cast<int>(a.size() > 3 ? Int(a, 3) : 0));
    if (!t.isValid())
        ConvertError(QStringLiteral("Ora non valida"));
    return t;
}
// Year, month and day go into arguments 1 to 3, and the first is only read. This matches the
// table's mask of 14, bits 2 + 4 + 8.
Variant fDecodeDate(Args& a, BuiltinEnv&) {
    const QDate d = ToDateTime(a[0]).date();
    a[1] = d.year();
    a[2] = d.month();
    a[3] = d.day();
    return Variant();
}
// Writes arguments 1 to 4, hence the mask of 30, bits 2 + 4 + 8 + 16.
Variant fDecodeTime(Args& a, BuiltinEnv&) {
    const QTime t = ToDateTime(a[0]).time();
    a[1] = t.hour();
    a[2] = t.minute();
    a[3] = t.second();
    a[4] = t.msec();
    return Variant();
}
// One argument is a date and two are year and month. In the second form the first of that month
// serves as a probe, so February 2024 gives 29.
Variant fDaysInMonth(Args& a, BuiltinEnv&) {
    if (a.size() == 1)
        return ToDateTime(a[0]).date().daysInMonth();
    const QDate d(static_cast<int>(Int(a, 0)), static_cast<int>(Int(a, 1)), 1);
    if (!d.isValid())
        ConvertError(QStringLiteral("Mese non valido: %1/%2").arg(Int(a, 1)).arg(Int(a, 0)));
    return d.daysInMonth();
}
// Qt shortens the day when the target month lacks it: 31 January plus one month is the last day of
// February.
Variant fIncMonth(Args& a, BuiltinEnv&) {
    const QDateTime dt = ToDateTime(a[0]);
    const QDateTime r = dt.addMonths(static_cast<int>(a.size() > 1 ? Int(a, 1) : 1));
    // A plain date stays a plain date instead of gaining a midnight time; IncDay and IncYear keep
    // the same rule.
    if (a[0].typeId() == QMetaType::QDate)
        return r.date();
    return r;
}
Variant fIncDay(Args& a, BuiltinEnv&) {
    const QDateTime r = ToDateTime(a[0]).addDays(a.size() > 1 ? Int(a, 1) : 1);
    if (a[0].typeId() == QMetaType::QDate)
        return r.date();
    return r;
}
// 29 February moved to a year without that day becomes 28 February.
Variant fIncYear(Args& a, BuiltinEnv&) {
    const QDateTime r = ToDateTime(a[0]).addYears(static_cast<int>(a.size() > 1 ? Int(a, 1) : 1));
    if (a[0].typeId() == QMetaType::QDate)
        return r.date();
    return r;
}
// Qt numbers Monday 1 to Sunday 7, while scripts count from Sunday: 7 % 7 + 1 = 1 for Sunday, 1 +
// 1 = 2 for Monday and 7 for Saturday.
Variant fDayOfWeek(Args& a, BuiltinEnv&) {
    return ToDateTime(a[0]).date().dayOfWeek() % 7 + 1;
}
Variant fIsLeapYear(Args& a, BuiltinEnv&) {
    return QDate::isLeapYear(static_cast<int>(Int(a, 0)));
}

// Both values are already in the list, hence evaluated, when this runs. The NK::IIf node is the
// form that evaluates only the chosen branch.
Variant fIIF(Args& a, BuiltinEnv&) {
    return ToBool(a[0]) ? a[1] : a[2];
}
// Shows nothing itself but collects the text in the environment. Beyond 1000 messages further ones
// are dropped without an error, so a script loop cannot fill the memory.
Variant fShowMessage(Args& a, BuiltinEnv& env) {
    if (env.Messages.size() < 1000)
        env.Messages.append(Str(a, 0));
    return Variant();
}
Variant fExceptionMessage(Args&, BuiltinEnv& env) {
    return env.LastException;
}
Variant fAssigned(Args& a, BuiltinEnv&) {
    return KindOf(a[0]) != Kind::Null;
}
Variant fLow(Args& a, BuiltinEnv&) {
    if (KindOf(a[0]) == Kind::Array)
        return MakeInt(static_cast<const ArrayValue*>(a[0].constData())->Data->Low);
    // Text positions count from 1, which agrees with Copy and Pos.
    if (KindOf(a[0]) == Kind::String)
        return 1;
    Fail(QStringLiteral("Low richiede un array o una stringa"));
}
// For an array this is the last index: Low 0 with 5 items gives 4. An empty array gives Low - 1,
// so a loop from Low to High does not run.
Variant fHigh(Args& a, BuiltinEnv&) {
    if (KindOf(a[0]) == Kind::Array) {
        const ArrayData& d = *static_cast<const ArrayValue*>(a[0].constData())->Data;
        return MakeInt(d.Low + d.Items.size() - 1);
    }
    if (KindOf(a[0]) == Kind::String)
        return MakeInt(a[0].toString().size());
    Fail(QStringLiteral("High richiede un array o una stringa"));
}
// Arrays are resized in place through their Data pointer, so a[0] needs no new value. Text is
// rebuilt and must be stored back in a[0].
Variant fSetLength(Args& a, BuiltinEnv&) {
    const qint64 n = Int(a, 1);
    if (n < 0 || n > 10'000'000)
        Fail(QStringLiteral("Lunghezza non valida: %1").arg(n));
    if (KindOf(a[0]) == Kind::Array) {
        ArrayData& d = *static_cast<const ArrayValue*>(a[0].constData())->Data;
        // Shrinking drops elements from the end; growing appends the array's own fill value.
        while (d.Items.size() > n)
            d.Items.removeLast();
        while (d.Items.size() < n)
            d.Items.append(d.Fill);
        return Variant();
    }
    // Null is accepted like text and becomes a string. Growing pads with spaces on the right, and
    // shrinking keeps the left part.
    if (KindOf(a[0]) == Kind::String || KindOf(a[0]) == Kind::Null) {
        QString s = Str(a, 0);
        s = s.size() > n ? s.left(n) : s.leftJustified(n, QLatin1Char(' '));
        a[0] = s;
        return Variant();
    }
    Fail(QStringLiteral("SetLength richiede un array o una stringa"));
}

// Columns are the name, the fewest and most arguments, a mask with bit i set when argument i is
// written back, and the function. A function that assigns to its list needs its bits here: Insert
// changes a[1], so its mask is 2. Several names may share one function, but each name should
// appear once, since a later duplicate would replace the earlier one in FindBuiltin.
const BuiltinInfo kBuiltins[] = {
    {"IntToStr", 1, 1, 0, fIntToStr},
    {"StrToInt", 1, 1, 0, fStrToInt},
    {"StrToIntDef", 2, 2, 0, fStrToIntDef},
    {"FloatToStr", 1, 1, 0, fFloatToStr},
    {"StrToFloat", 1, 1, 0, fStrToFloat},
    {"StrToFloatDef", 2, 2, 0, fStrToFloatDef},
    {"FormatFloat", 2, 2, 0, fFormatFloat},
    {"Format", 1, 2, 0, fFormat},
    {"Copy", 2, 3, 0, fCopy},
    {"Pos", 2, 2, 0, fPos},
    {"AnsiPos", 2, 2, 0, fPos},
    {"PosEx", 2, 3, 0, fPosEx},
    {"Length", 1, 1, 0, fLength},
    {"Trim", 1, 1, 0, fTrim},
    {"TrimLeft", 1, 1, 0, fTrimLeft},
    {"TrimRight", 1, 1, 0, fTrimRight},
    {"UpperCase", 1, 1, 0, fUpperCase},
    {"LowerCase", 1, 1, 0, fLowerCase},
    {"AnsiUpperCase", 1, 1, 0, fUpperCase},
    {"AnsiLowerCase", 1, 1, 0, fLowerCase},
    {"Chr", 1, 1, 0, fChr},
    {"Ord", 1, 1, 0, fOrd},
    {"StringReplace", 3, 4, 0, fStringReplace},
    {"NameCase", 1, 1, 0, fNameCase},
    {"QuotedStr", 1, 1, 0, fQuotedStr},
    {"Delete", 3, 3, 1, fDelete},
    {"Insert", 3, 3, 2, fInsert},
    {"SameText", 2, 2, 0, fSameText},
    {"CompareText", 2, 2, 0, fCompareText},
    {"AnsiCompareText", 2, 2, 0, fCompareText},
    {"CompareStr", 2, 2, 0, fCompareStr},
    {"StringOfChar", 2, 2, 0, fStringOfChar},
    {"DupeString", 2, 2, 0, fDupeString},
    {"LeftStr", 2, 2, 0, fLeftStr},
    {"RightStr", 2, 2, 0, fRightStr},
    {"IntToHex", 1, 2, 0, fIntToHex},
    {"VarToStr", 1, 1, 0, fVarToStr},
    {"VarIsNull", 1, 1, 0, fVarIsNull},
    {"VarIsEmpty", 1, 1, 0, fVarIsNull},
    {"ValidInt", 1, 1, 0, fValidInt},
    {"ValidFloat", 1, 1, 0, fValidFloat},
    {"ValidDate", 1, 1, 0, fValidDate},
    {"Round", 1, 1, 0, fRound},
    {"Trunc", 1, 1, 0, fTrunc},
    {"Int", 1, 1, 0, fInt},
    {"Frac", 1, 1, 0, fFrac},
    {"Abs", 1, 1, 0, fAbs},
    {"Sqrt", 1, 1, 0, fSqrt},
    {"Sqr", 1, 1, 0, fSqr},
    {"Min", 2, 2, 0, fMin},
    {"Max", 2, 2, 0, fMax},
    {"Power", 2, 2, 0, fPower},
    {"Exp", 1, 1, 0, fExp},
    {"Ln", 1, 1, 0, fLn},
    {"Sin", 1, 1, 0, fSin},
    {"Cos", 1, 1, 0, fCos},
    {"ArcTan", 1, 1, 0, fArcTan},
    {"Pi", 0, 0, 0, fPi},
    {"Odd", 1, 1, 0, fOdd},
    {"Ceil", 1, 1, 0, fCeil},
    {"Floor", 1, 1, 0, fFloor},
    {"Inc", 1, 2, 1, fInc},
    {"Dec", 1, 2, 1, fDec},
    {"Date", 0, 0, 0, fDate},
    {"Time", 0, 0, 0, fTime},
    {"Now", 0, 0, 0, fNow},
    {"FormatDateTime", 2, 2, 0, fFormatDateTime},
    {"DateToStr", 1, 1, 0, fDateToStr},
    {"TimeToStr", 1, 1, 0, fTimeToStr},
    {"DateTimeToStr", 1, 1, 0, fDateTimeToStr},
    {"StrToDate", 1, 1, 0, fStrToDate},
    {"StrToTime", 1, 1, 0, fStrToTime},
    {"StrToDateTime", 1, 1, 0, fStrToDateTime},
    {"DayOf", 1, 1, 0, fDayOf},
    {"MonthOf", 1, 1, 0, fMonthOf},
    {"YearOf", 1, 1, 0, fYearOf},
    {"HourOf", 1, 1, 0, fHourOf},
    {"MinuteOf", 1, 1, 0, fMinuteOf},
    {"SecondOf", 1, 1, 0, fSecondOf},
    {"EncodeDate", 3, 3, 0, fEncodeDate},
    {"EncodeTime", 3, 4, 0, fEncodeTime},
    {"DecodeDate", 4, 4, 14, fDecodeDate},
    {"DecodeTime", 5, 5, 30, fDecodeTime},
    {"DaysInMonth", 1, 2, 0, fDaysInMonth},
    {"DaysInAMonth", 2, 2, 0, fDaysInMonth},
    {"IncMonth", 1, 2, 0, fIncMonth},
    {"IncDay", 1, 2, 0, fIncDay},
    {"IncYear", 1, 2, 0, fIncYear},
    {"DayOfWeek", 1, 1, 0, fDayOfWeek},
    {"IsLeapYear", 1, 1, 0, fIsLeapYear},
    {"IIF", 3, 3, 0, fIIF},
    {"ShowMessage", 1, 1, 0, fShowMessage},
    {"ExceptionMessage", 0, 0, 0, fExceptionMessage},
    {"Assigned", 1, 1, 0, fAssigned},
    {"Low", 1, 1, 0, fLow},
    {"High", 1, 1, 0, fHigh},
    {"SetLength", 2, 2, 1, fSetLength},
};

} // namespace

// The common way in for date values. Dates get midnight, and numbers are read as serial dates.
QDateTime ToDateTime(const Variant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QTime:
        // A time needs some day to become a full value; 30 December 1899 is day zero of serial
        // dates, so the time counts as a pure fraction of a day.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        break;
    }
    // Checked before the numeric conversion, so that a missing date is reported and never turned
    // into a number.
    if (KindOf(v) == Kind::Null)
        ConvertError(QStringLiteral("Impossibile convertire Null in una data"));
    return SerialToDateTime(ToReal(v)).toDateTime();
}

// The index is built from the table at the first call and kept. Names are lowered only on the
// table's side, so the caller must pass lower case; -1 means that there is no such function.
int FindBuiltin(const QString& lowerName) {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < static_cast<int>(std::size(kBuiltins)); ++i)
            h.insert(QString::fromLatin1(kBuiltins[i].Name).toLower(), i);
        return h;
    }();
    return index.value(lowerName, -1);
}

// The index is not checked, so test FindBuiltin's answer for -1 before passing it on.
const BuiltinInfo& Builtin(int index) {
    return kBuiltins[index];
}

// Expects a lower-case name, like FindBuiltin. When the name is unknown it answers false and
// leaves value untouched.
bool FindConstant(const QString& lowerName, Variant& value) {
    static const QHash<QString, Variant> constants = [] {
        QHash<QString, Variant> h;
        auto add = [&h](const char* name, const Variant& v) {
            h.insert(QString::fromLatin1(name).toLower(), v);
        };
        add("True", true);
        add("False", false);
        // The three names give the same empty Variant, so a script cannot tell them apart.
        add("nil", Variant());
        add("Null", Variant());
        add("Unassigned", Variant());
        // Report units are pixels at 96 dpi.
        add("fr1cm", 37.7953);
        // 96 / 25.4 = 3.77953 units per millimetre. A tenth of a centimetre is the same length,
        // hence the equal value below.
        add("fr1mm", 3.77953);
        add("fr01cm", 3.77953);
        add("fr01mm", 0.377953);
        add("fr1in", 96.0);
        add("fr01in", 9.6);
        add("fr1CharX", 9.6);
        add("fr1CharY", 17.0);
        // Colours are 0x00BBGGRR; system colours carry the high byte 0xFF, as templates store them.
        add("clBlack", 0x000000);
        add("clMaroon", 0x000080);
        add("clGreen", 0x008000);
        add("clOlive", 0x008080);
        add("clNavy", 0x800000);
        add("clPurple", 0x800080);
        add("clTeal", 0x808000);
        add("clGray", 0x808080);
        add("clGrey", 0x808080);
        add("clSilver", 0xC0C0C0);
        // Red sits in the lowest byte and blue in the third, the reverse of the usual web
        // notation.
        add("clRed", 0x0000FF);
        add("clLime", 0x00FF00);
        add("clYellow", 0x00FFFF);
        add("clBlue", 0xFF0000);
        add("clFuchsia", 0xFF00FF);
        add("clAqua", 0xFFFF00);
        add("clWhite", 0xFFFFFF);
        add("clMoneyGreen", 0xC0DCC0);
        add("clSkyBlue", 0xF0CAA6);
        add("clCream", 0xF0FBFF);
        add("clMedGray", 0xA4A0A0);
        add("clNone", 0x1FFFFFFF);
        add("clDefault", 0x20000000);
        // -16777216 is 0xFF000000 as a signed 32-bit number, and the addend is the system colour's
        // index: clWindow, with 5, becomes 0xFF000005.
        add("clScrollBar", -16777216 + 0);
        add("clBackground", -16777216 + 1);
        add("clActiveCaption", -16777216 + 2);
        add("clInactiveCaption", -16777216 + 3);
        add("clMenu", -16777216 + 4);
        add("clWindow", -16777216 + 5);
        add("clWindowFrame", -16777216 + 6);
        add("clMenuText", -16777216 + 7);
        add("clWindowText", -16777216 + 8);
        add("clCaptionText", -16777216 + 9);
        add("clHighlight", -16777216 + 13);
        add("clHighlightText", -16777216 + 14);
        add("clBtnFace", -16777216 + 15);
        add("clBtnShadow", -16777216 + 16);
        add("clGrayText", -16777216 + 17);
        add("clBtnText", -16777216 + 18);
        add("clInfoText", -16777216 + 23);
        add("clInfoBk", -16777216 + 24);
        // Set elements (ordinals): font styles, frame sides, replace flags.
        add("fsBold", 0);
        add("fsItalic", 1);
        add("fsUnderline", 2);
        add("fsStrikeOut", 3);
        add("ftLeft", 0);
        add("ftRight", 1);
        add("ftTop", 2);
        add("ftBottom", 3);
        add("rfReplaceAll", 0);
        // An ordinal, not a mask: as a set element it stands for bit 1, the value 2 that
        // StringReplace tests.
        add("rfIgnoreCase", 1);
        // Enumerations.
        add("fsSolid", 0);
        // Frame styles share the "fs" prefix and some numbers with the font styles above: fsDash
        // and fsItalic are both 1, so only the place of use tells them apart.
        add("fsDash", 1);
        add("fsDot", 2);
        add("fsDashDot", 3);
        add("fsDashDotDot", 4);
        add("fsDouble", 5);
        add("haLeft", 0);
        // The numbers do not follow the position on the page: right is 1 and centre 2, and
        // likewise bottom comes before centre for the vertical values.
        add("haRight", 1);
        add("haCenter", 2);
        add("haBlock", 3);
        add("vaTop", 0);
        add("vaBottom", 1);
        add("vaCenter", 2);
        add("mrNone", 0);
        add("mrOk", 1);
        add("mrCancel", 2);
        add("mrAbort", 3);
        add("mrRetry", 4);
        add("mrIgnore", 5);
        add("mrYes", 6);
        add("mrNo", 7);
        add("mrAll", 8);
        add("CrLf", QStringLiteral("\r\n"));
        return h;
    }();
    const auto it = constants.constFind(lowerName);
    if (it == constants.constEnd())
        return false;
    value = it.value();
    return true;
}

} // namespace script
