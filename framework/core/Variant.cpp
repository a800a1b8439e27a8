/*
 * Converts variants to integers of a fixed width, or throws EConvertError. NumberOf brings each
 * supported type to a long double, and ConvertTo then rounds, checks the range and casts. The
 * public functions differ only in the target type, so they share the rules for text, Booleans and
 * nulls.
 */
#include "Variant.h"

#include "Exception.h"

#include <cmath>
#include <limits>

bool VarIsNull(const Variant& v) { return !v.isValid() || v.isNull(); }

namespace {

// The value as an exact integer if it is one, else as a real to be rounded.
long double NumberOf(const Variant& v) {
    if (VarIsNull(v))
        throw EConvertError(QStringLiteral("Impossibile convertire un valore vuoto in un numero intero"));
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1.0L : 0.0L; // a true Boolean counts as -1, as in the script language
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return v.toInt();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return v.toUInt();
    case QMetaType::LongLong:
    case QMetaType::Long:
        return static_cast<long double>(v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return static_cast<long double>(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = v.toString().trimmed();
        bool ok = false;
        // Integers are tried first because a double would lose digits: 9007199254740993 would
        // become 9007199254740992.
        const qlonglong asInt = text.toLongLong(&ok);
        if (ok)
            return static_cast<long double>(asInt);
        QString dotted = text;
        // Both decimal marks are accepted, so "2,5" reads as 2.5. "1.234,5" ends up with two
        // points and is refused.
        dotted.replace(QLatin1Char(','), QLatin1Char('.'));
        const double asReal = dotted.toDouble(&ok);
        if (ok && std::isfinite(asReal))
            return asReal;
        throw EConvertError(QStringLiteral("\"%1\" non è un numero intero valido").arg(v.toString()));
    }
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Impossibile convertire il valore in un numero intero"));
    return d;
}

template <typename T> T ConvertTo(const Variant& v) {
    long double x = NumberOf(v);
    // NaN would slip through the range test below, since both comparisons are false for it.
    if (!std::isfinite(static_cast<double>(x)))
        throw EConvertError(QStringLiteral("Valore non numerico"));
    x = std::nearbyintl(x); // default rounding mode: halves go to the even neighbour
    // Tested after rounding: for a signed 32-bit target 2147483647.4 passes, while 2147483647.5
    // rounds up and throws.
    if (x < static_cast<long double>(std::numeric_limits<T>::min()) ||
        x > static_cast<long double>(std::numeric_limits<T>::max()))
        throw EConvertError(QStringLiteral("Il valore %1 è fuori dall'intervallo consentito")
                                .arg(QString::number(static_cast<double>(x), 'f', 0)));
    return static_cast<T>(x);
}

} // namespace

std::int32_t VarToInt32(const Variant& v) { return ConvertTo<std::int32_t>(v); }
// A true Boolean throws here, because it counts as -1.
std::uint32_t VarToUInt32(const Variant& v) { return ConvertTo<std::uint32_t>(v); }
std::int64_t VarToInt64(const Variant& v) { return ConvertTo<std::int64_t>(v); }
