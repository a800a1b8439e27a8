/*
 * Turns a value into the text a memo shows. FormatDisplayValue reads the kind and the format
 * string from the view and hands numbers to FormatNumber and dates to QtDateFormat; a value that
 * does not suit its format falls back on PlainValueText. Null gives the empty text on both public
 * paths.
 */
#include "DisplayFormat.h"

#include "ReportObject.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

bool Is(QStringView a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool IsNumber(const Variant& v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

// Expects bare digits without a sign. A separator goes wherever a multiple of three digits
// remains: "1234567" gets one before the 2 and one before the 5, giving 1.234.567.
QString GroupThousands(const QString& digits, QChar separator) {
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString FixedText(double x, int decimals, bool thousands, QChar decimalSep, QChar thousandSep) {
    // The sign is taken off here and put back at the end; left in, "-123" would be grouped as
    // "-.123".
    QString text = QString::number(std::abs(x), 'f', decimals);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    const QString frac = text.section(QLatin1Char('.'), 1);
    if (thousands)
        intPart = GroupThousands(intPart, thousandSep);
    // The rounded text decides about the minus, so -0.004 with two decimals shows as 0,00 and not
    // as -0,00.
    QString out = (x < 0 && text.toDouble() != 0.0 ? QStringLiteral("-") : QString()) + intPart;
    if (decimals > 0)
        out += decimalSep + frac;
    return out;
}

// "%2.2f", "%n", "%m", "%d", "%g", or a picture such as "#,##0.00".
QString FormatNumber(double x, const QString& format, QChar decimalSep, QChar thousandSep) {
    if (format.startsWith(QLatin1Char('%'))) {
        const QChar conv = format.isEmpty() ? QLatin1Char('g') : format.back().toLower();
        const int dot = static_cast<int>(format.indexOf(QLatin1Char('.')));
        // Takes the characters between the dot and the closing letter: "%2.2f" has its dot at 2
        // and five characters, which leaves "2". The width before the dot is not used, and -1
        // marks a missing precision.
        int precision = dot >= 0 ? format.mid(dot + 1, format.size() - dot - 2).toInt() : -1;
        if (conv == QLatin1Char('d'))
            return QString::number(std::llround(x));
        if (conv == QLatin1Char('n') || conv == QLatin1Char('m'))
            return FixedText(x, precision < 0 ? 2 : precision, true, decimalSep, thousandSep);
        if (conv == QLatin1Char('f'))
            return FixedText(x, precision < 0 ? 2 : precision, false, decimalSep, thousandSep);
        if (conv == QLatin1Char('e'))
            return QString::number(x, 'e', precision < 0 ? 6 : precision);
        QString g = QString::number(x, 'g', precision < 0 ? 15 : precision);
        return g.replace(QLatin1Char('.'), decimalSep);
    }
    const int dot = static_cast<int>(format.indexOf(QLatin1Char('.')));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
            ++decimals;
    // In a picture '.' and ',' have fixed roles whatever separators the view prints: "#,##0.00"
    // shows 1234.5 as 1.234,50 when the separators are ',' and '.'.
    const bool thousands = format.contains(QLatin1Char(','));
    return FixedText(x, decimals, thousands, decimalSep, thousandSep);
}

// Date pictures in the engine's style: m is the month, n the minute.
QString QtDateFormat(const QString& format) {
    // One pass over the characters, because two replacements in a row would turn the minutes into
    // months. "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy hh:mm".
    QString out;
    for (QChar c : format) {
        if (c == QLatin1Char('m'))
            out += QLatin1Char('M');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('m');
        else
            out += c;
    }
    return out;
}

QChar SeparatorProperty(const TReportObject& view, QStringView name, QChar fallback) {
    const QString s = view.Property(name);
    return s.isEmpty() ? fallback : s.front();
}

} // namespace

QString PlainValueText(const Variant& value) {
    if (VarIsNull(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken to mean a date without a time.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                         : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

QString FormatDisplayValue(const Variant& value, const TReportObject& view) {
    if (VarIsNull(value))
        return QString();
    const QString kind = view.Property(u"DisplayFormat.Kind");
    const QString format = view.Property(u"DisplayFormat.FormatStr");
    if (kind.isEmpty() || Is(kind, "fkText") || format.isEmpty()) {
        if (Is(kind, "fkNumeric") && IsNumber(value) && !format.isEmpty())
            ; // handled below
        else
            return PlainValueText(value);
    }
    if (Is(kind, "fkNumeric")) {
        bool ok = false;
        // Text that reads as a number is formatted too; other text is shown as it is.
        const double x = value.toDouble(&ok);
        if (!ok)
            return PlainValueText(value);
        return FormatNumber(x, format, SeparatorProperty(view, u"DisplayFormat.DecimalSeparator", QLatin1Char(',')),
                            SeparatorProperty(view, u"DisplayFormat.ThousandSeparator", QLatin1Char('.')));
    }
    if (Is(kind, "fkDateTime")) {
        // A value without a usable date and time is tried as a plain date at midnight before the
        // format is given up.
        QDateTime dt = value.toDateTime();
        if (!dt.isValid() && value.canConvert<QDate>())
            dt = QDateTime(value.toDate(), QTime(0, 0));
        if (!dt.isValid())
            return PlainValueText(value);
        return dt.toString(QtDateFormat(format));
    }
    if (Is(kind, "fkBoolean")) {
        // The word for false comes first: "No,Yes" shows true as Yes. Without exactly two words
        // the plain True or False is used.
        const QStringList words = format.split(QLatin1Char(','));
        if (words.size() == 2)
            return value.toBool() ? words[1] : words[0];
    }
    return PlainValueText(value);
}
