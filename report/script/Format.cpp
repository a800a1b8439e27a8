/*
 * Turns script values into text by walking a format string, in three separate routines. The number
 * routine picks a section by the value's sign, scans it once to count placeholders and find where
 * they start and end, builds the digits, then puts the section's literal text around them. The
 * percent routine moves an argument index along as it meets specifiers and calls Fail on one it
 * cannot read. The date routine converts its value once, then emits one piece for each run of
 * equal letters. No state survives a call, and digit grouping is shared by the first two.
 */
#include "Builtins.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

// FormatFloat, Format and FormatDateTime as scripts know them.

namespace script {

namespace {

// Puts a comma wherever the digits still to come are a multiple of three: 1234567 gets one before
// 2 (six left) and one before 5 (three left). The input must be bare digits, as a sign would be
// counted too and -123 would become -,123; callers therefore pass the integer part of a magnitude
// and add the sign afterwards.
QString GroupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

// NaN, infinities and an empty format bypass the placeholders and go through RealToText. Otherwise
// '#,##0.00' with 1234.5 counts one required integer digit, two required decimals and grouping,
// which gives 1,234.50.
QString FormatFloat(const QString& format, double value) {
    if (!std::isfinite(value))
        return RealToText(value);
    // Sections: positive;negative;zero. Quoted text stays literal.
    QStringList sections;
    {
        QString current;
        QChar quote;
        for (QChar c : format) {
            if (!quote.isNull()) {
                // Quote marks stay in the section, because the placeholder scan and the literal
                // pass below each need them to tell quoted text from format characters.
                current += c;
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                current += c;
            } else if (c == QLatin1Char(';')) {
                sections << current;
                current.clear();
            } else {
                current += c;
            }
        }
        sections << current;
    }
    if (format.isEmpty())
        return RealToText(value);
    QString section = sections[0];
    bool minus = value < 0;
    // A negative section supplies its own sign, so the automatic minus is switched off: -5 with
    // '0;(0)' gives (5). An empty section falls back to the first one. The choice uses the value
    // before rounding, so -0.001 with '0.00;(0.00)' still gives (0.00).
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        minus = false;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    const double magnitude = std::fabs(value);

    // Scan the placeholders.
    int intZeros = 0, fracZeros = 0, fracDigits = 0, expDigits = 0;
    bool thousands = false, point = false, scientific = false, expSign = false;
    // Positions of the first and last placeholder outside quotes. The built number replaces this
    // whole span, and only the text before and after it is output as literals.
    qsizetype first = -1, last = -1;
    {
        QChar quote;
        for (qsizetype i = 0; i < section.size(); ++i) {
            const QChar c = section.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (scientific && c == QLatin1Char('0')) {
                // Zeros after the exponent mark set the minimum exponent width, and moving last
                // keeps them out of the trailing literal text.
                ++expDigits;
                last = i;
            } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (first < 0)
                    first = i;
                last = i;
                if (point) {
                    ++fracDigits;
                    // Remembers the position of the last '0' among the decimals, so a '#' before
                    // it is required as well: '0.#0' always shows two decimals, while '0.0#' shows
                    // one or two.
                    if (c == QLatin1Char('0'))
                        fracZeros = fracDigits;
                } else if (c == QLatin1Char('0')) {
                    ++intZeros;
                }
            } else if (c == QLatin1Char('.') && !point) {
                point = true;
            } else if (c == QLatin1Char(',') && !point) {
                thousands = true;
            } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size() &&
                       (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-')) &&
                       first >= 0) {
                scientific = true;
                expSign = section.at(i + 1) == QLatin1Char('+');
                ++i;
            }
        }
    }
    // The sign is not output in this case either.
    if (first < 0) // no placeholder: the section is literal text
        return section.remove(QLatin1Char('"')).remove(QLatin1Char('\''));

    QString number;
    if (scientific) {
        // log10 of zero is minus infinity, which cannot be cast to int, hence the separate case.
        // The exponent is then lowered so the mantissa has as many integer digits as the format
        // has zeros: 12345 with '00.0E+0' goes from exponent 4 to 3 and prints 12.3E+3.
        int exponent = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
        const int leading = std::max(1, intZeros);
        exponent -= leading - 1;
        double mantissa = magnitude / std::pow(10.0, exponent);
        QString m = QString::number(mantissa, 'f', fracDigits);
        // Rounding can add an integer digit: 9.999 with '0.0E+0' first gives 10.0. Raising the
        // exponent by one and formatting again gives 1.0E+1.
        if (m.section(QLatin1Char('.'), 0, 0).size() > leading) {
            ++exponent;
            mantissa = magnitude / std::pow(10.0, exponent);
            m = QString::number(mantissa, 'f', fracDigits);
        }
        QString exp =
            QString::number(std::abs(exponent)).rightJustified(std::max(1, expDigits), QLatin1Char('0'));
        number = m + QLatin1Char('E') +
                 (exponent < 0 ? QStringLiteral("-")
                  : expSign    ? QStringLiteral("+")
                               : QString()) +
                 exp;
    } else {
        QString fixed = QString::number(magnitude, 'f', fracDigits);
        QString intPart = fixed.section(QLatin1Char('.'), 0, 0);
        QString fracPart = fracDigits > 0 ? fixed.section(QLatin1Char('.'), 1, 1) : QString();
        // The number was rounded to the longest form allowed, so optional trailing zeros are cut
        // here, but never below the required count: 2.5 with '0.0#' goes from 2.50 to 2.5.
        while (fracPart.size() > fracZeros && fracPart.endsWith(QLatin1Char('0')))
            fracPart.chop(1);
        // Without a required integer digit the lone zero is dropped, so 0.5 with '#.##' gives .5.
        // A zero value would lose everything this way, which is why an empty result becomes 0
        // further down.
        if (intPart == QLatin1String("0") && intZeros == 0)
            intPart.clear();
        if (intPart.size() < intZeros)
            intPart = intPart.rightJustified(intZeros, QLatin1Char('0'));
        // Grouping must follow the zero padding so that padded digits are grouped too: 12 with
        // '0,000' becomes 0012, then 0,012.
        if (thousands)
            intPart = GroupThousands(intPart);
        number = intPart;
        if (!fracPart.isEmpty())
            number += QLatin1Char('.') + fracPart;
        if (number.isEmpty())
            number = QStringLiteral("0");
        if (minus && number.contains(QRegularExpression(QStringLiteral("[1-9]"))) == false)
            minus = false; // -0.001 with '0.00' prints 0.00
    }
    // Strips the quote marks and keeps what they enclose, while unquoted placeholder characters
    // are dropped. Both cuts fall on unquoted placeholders, so no quoted run is split and each
    // part can start in the unquoted state.
    auto literal = [](const QString& part) {
        QString out;
        QChar quote;
        for (QChar c : part) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c != QLatin1Char('#') && c != QLatin1Char('0') && c != QLatin1Char(',')) {
                out += c;
            }
        }
        return out;
    };
    // The minus goes before the leading literal text, not next to the digits: -5 with '$0' gives
    // -$5.
    return (minus ? QStringLiteral("-") : QString()) + literal(section.left(first)) + number +
           literal(section.mid(last + 1));
}

// Arguments are taken in order through next. An explicit index, counted from zero, moves next, and
// later specifiers carry on from there: '%1:s %s' uses arguments 1 and 2.
QString FormatText(const QString& format, const QList<Variant>& args) {
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[index:][-][width][.precision]type
        qsizetype j = i + 1;
        auto number = [&](int& value) {
            bool any = false;
            value = 0;
            if (j < format.size() && format.at(j) == QLatin1Char('*')) {
                value = static_cast<int>(ToInt(args.value(next++)));
                ++j;
                return true;
            }
            while (j < format.size() && format.at(j).isDigit()) {
                value = value * 10 + format.at(j).digitValue();
                any = true;
                ++j;
            }
            return any;
        };
        int width = -1, precision = -1, value = 0;
        bool left = false;
        // Digits here may be an index or a width, and only a following ':' tells which. Without it
        // the position is restored and the same digits are read again as the width, as in '%5d'.
        const qsizetype save = j;
        if (number(value) && j < format.size() && format.at(j) == QLatin1Char(':')) {
            next = value;
            ++j;
        } else {
            j = save;
        }
        if (j < format.size() && format.at(j) == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        if (number(value))
            width = value;
        if (j < format.size() && format.at(j) == QLatin1Char('.')) {
            ++j;
            // The helper resets value to 0 before reading, so a dot with no digits means precision
            // 0 and not a leftover width. A precision of -1 means none was given.
            number(value);
            precision = value;
        }
        if (j >= format.size())
            Fail(QStringLiteral("Formato non valido: '%1'").arg(format));
        const QChar type = format.at(j).toLower();
        // The argument is indexed right after this check, so the code relies on Fail not
        // returning.
        if (next >= args.size())
            Fail(QStringLiteral("Argomenti insufficienti per il formato '%1'").arg(format));
        const Variant& arg = args[next++];
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            const qint64 n = KindOf(arg) == Kind::Int ? arg.toLongLong()
                                                      : (KindOf(arg) == Kind::Real ? ToInt(arg) : ToInt(arg));
            // The sign is added after padding so that zeros land between it and the digits: '%.5d'
            // with -42 gives -00042.
            text = QString::number(std::llabs(n));
            if (precision > 0)
                text = text.rightJustified(precision, QLatin1Char('0'));
            if (n < 0)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 's':
            text = ToText(arg);
            // For text the precision is a maximum length: '%.3s' with gennaio gives gen.
            if (precision >= 0)
                text = text.left(precision);
            break;
        case 'f':
            text = QString::number(ToReal(arg), 'f', precision >= 0 ? precision : 2);
            break;
        case 'n':
        case 'm': {
            const double d = ToReal(arg);
            // Works on the magnitude so grouping sees digits only. The minus comes back only if a
            // nonzero digit survived rounding: -1234.5 gives -1,234.50, but -0.001 gives 0.00.
            QString fixed = QString::number(std::fabs(d), 'f', precision >= 0 ? precision : 2);
            const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
            text = GroupThousands(dot < 0 ? fixed : fixed.left(dot)) + (dot < 0 ? QString() : fixed.mid(dot));
            if (d < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]"))))
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'e':
            // Precision counts all significant digits here, while QString::number counts decimals,
            // hence the minus one: '%.3e' with 1234.5 gives 1.23E+03. The default of 14 decimals
            // means 15 digits.
            text = QString::number(ToReal(arg), 'E', precision >= 0 ? std::max(0, precision - 1) : 14);
            break;
        case 'g':
            text = precision >= 0 ? QString::number(ToReal(arg), 'g', std::max(1, precision))
                                  : RealToText(ToReal(arg));
            break;
        case 'x':
            // The cast shows a negative number as its 64-bit two's complement, so -1 gives sixteen
            // F digits.
            text = QString::number(static_cast<quint64>(ToInt(arg)), 16).toUpper();
            if (precision > 0)
                text = text.rightJustified(precision, QLatin1Char('0'));
            break;
        default:
            Fail(QStringLiteral("Formato non valido: '%1'").arg(format));
        }
        // Width is a minimum: shorter text is padded with spaces, longer text is never cut.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
        // Leaves i on the type letter, and the loop increment then steps past it.
        i = j;
    }
    return out;
}

// Letters match in either case, and the length of a run selects the form: for 5 March, 'd' gives
// 5, 'dd' gives 05 and 'mmm' gives mar. The month table needs a valid date, since QDate::month()
// returns 0 for an invalid one.
QString FormatDateTime(const QString& format, const Variant& value) {
    static const char* const months[] = {"gennaio",   "febbraio", "marzo",    "aprile",
                                         "maggio",    "giugno",   "luglio",   "agosto",
                                         "settembre", "ottobre",  "novembre", "dicembre"};
    static const char* const days[] = {"domenica", "lunedì",  "martedì", "mercoledì",
                                       "giovedì",  "venerdì", "sabato"};
    const QDateTime dt = ToDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool lastWasHour = false;
    const QString f = format.isEmpty() ? QStringLiteral("c") : format;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f.at(i);
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < f.size() && f.at(i + run).toLower() == lc)
            ++run;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the format as literal text. The continue leaves
            // lastWasHour alone, so quoted text between hours and minutes does not turn the
            // minutes into a month.
            const qsizetype end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        switch (lc.unicode()) {
        case 'y':
            out += run <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                            : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            break;
        case 'm':
            // One or two m's after an hour mean minutes, otherwise the month: in 'dd/mm hh:mm' the
            // first pair is the month and the second the minutes. Three or more are always a month
            // name, and 'n' is always minutes.
            if (lastWasHour && run <= 2) {
                out += run == 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0'))
                                : QString::number(t.minute());
            } else if (run >= 4) {
                out += QString::fromUtf8(months[d.month() - 1]);
            } else if (run == 3) {
                out += QString::fromUtf8(months[d.month() - 1]).left(3);
            } else {
                out += run == 2 ? QString::number(d.month()).rightJustified(2, QLatin1Char('0'))
                                : QString::number(d.month());
            }
            break;
        case 'd':
            if (run >= 6) {
                out += DateText(d) + QLatin1Char(' ') + TimeText(t);
            } else if (run == 5) {
                out += DateText(d);
            } else if (run == 4) {
                // QDate counts Monday as 1 and Sunday as 7, so the modulo moves Sunday to index 0,
                // where the table starts.
                out += QString::fromUtf8(days[d.dayOfWeek() % 7]);
            } else if (run == 3) {
                out += QString::fromUtf8(days[d.dayOfWeek() % 7]).left(3);
            } else {
                out += run == 2 ? QString::number(d.day()).rightJustified(2, QLatin1Char('0'))
                                : QString::number(d.day());
            }
            break;
        case 'h':
            out += run >= 2 ? QString::number(t.hour()).rightJustified(2, QLatin1Char('0'))
                            : QString::number(t.hour());
            break;
        case 'n':
            out += run >= 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0'))
                            : QString::number(t.minute());
            break;
        case 's':
            out += run >= 2 ? QString::number(t.second()).rightJustified(2, QLatin1Char('0'))
                            : QString::number(t.second());
            break;
        case 'z':
            out += run >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0'))
                            : QString::number(t.msec());
            break;
        case 'c':
            out += DateTimeText(dt);
            // Consumes a single letter, so each c in a run prints the full date and time again.
            run = 1;
            break;
        case 't':
            out += run >= 2 ? TimeText(t) : t.toString(QStringLiteral("HH:mm"));
            break;
        default:
            out += f.mid(i, run);
            break;
        }
        // Separators keep the flag, so 'hh:mm' still sees the hour when it reaches the m's. Any
        // other run sets it again, so after the minutes a further 'mm' is a month.
        if (lc != QLatin1Char(' ') && lc != QLatin1Char(':') && lc != QLatin1Char('/') &&
            lc != QLatin1Char('.') && lc != QLatin1Char('-'))
            lastWasHour = lc == QLatin1Char('h');
        i += run;
    }
    return out;
}

} // namespace script
