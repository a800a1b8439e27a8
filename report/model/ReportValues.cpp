/*
 * Converts template property values between their text or integer form and C++ types. The parsers
 * return nullopt instead of a default, so the caller decides what a bad value means, while the
 * formatters produce text for whatever they are given. Integer parsing falls back on real parsing,
 * and the colour functions translate between report colour integers and QColor.
 */
#include "ReportValues.h"

#include <cmath>
#include <limits>

std::optional<double> ParseReportReal(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    // One separator only: "1,5" and "1.5" both mean one and a half.
    if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.')))
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    for (QChar c : t) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')
              || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-independent ('.')
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> ParseReportInt(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Tried before the real-number path because a double cannot hold every 64-bit integer exactly.
    const qlonglong v = t.toLongLong(&ok, 10);
    if (ok)
        return static_cast<std::int64_t>(v);
    // Some writers put "1.0" where an integer is meant.
    const auto r = ParseReportReal(t);
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly, so the cast loses
    // nothing. "1e3" gives 1000, "1.5" gives nullopt.
    if (r && *r == std::trunc(*r) && std::fabs(*r) < 9.0e15)
        return static_cast<std::int64_t>(*r);
    return std::nullopt;
}

std::optional<bool> ParseReportBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString FormatReportReal(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0.0)
        return QStringLiteral("0"); // also -0
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(value));
    // Fifteen digits drop binary rounding noise: 0.1 + 0.2 is written as 0.3.
    return QString::number(value, 'g', 15);
}

QString FormatReportBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool IsSystemColor(TReportColor color)
{
    // Made unsigned first, so the sign bit of a system colour is not spread by the shift.
    const auto top = static_cast<std::uint32_t>(color) >> 24;
    return top == 0xFFu || top == 0x80u;
}

QColor ReportColorToQColor(TReportColor color)
{
    // Must come first: the top byte of clNone is 0x1F, so it is no system colour and its low bytes
    // would decode as white.
    if (color == clNone)
        return QColor(Qt::transparent);
    const auto u = static_cast<std::uint32_t>(color);
    if (IsSystemColor(color)) {
        switch (u & 0xFFu) {
        case 5: return QColor(255, 255, 255);   // window
        case 8: return QColor(0, 0, 0);         // window text
        case 15: return QColor(240, 240, 240);  // button face
        case 16: return QColor(160, 160, 160);  // button shadow
        case 18: return QColor(0, 0, 0);        // button text
        case 13: return QColor(0, 120, 215);    // highlight
        case 14: return QColor(255, 255, 255);  // highlight text
        case 4: return QColor(240, 240, 240);   // menu
        case 7: return QColor(0, 0, 0);         // menu text
        case 6: return QColor(100, 100, 100);   // window frame
        case 17: return QColor(109, 109, 109);  // gray text
        case 24: return QColor(255, 255, 225);  // info background
        case 23: return QColor(0, 0, 0);        // info text
        default: return QColor(0, 0, 0);
        }
    }
    // Red is the low byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(u & 0xFFu), static_cast<int>((u >> 8) & 0xFFu),
                  static_cast<int>((u >> 16) & 0xFFu));
}

TReportColor QColorToReportColor(const QColor& color)
{
    // Other alpha values are dropped, and a system colour that went through QColor comes back as a
    // plain one.
    if (color.alpha() == 0)
        return clNone;
    return static_cast<TReportColor>(static_cast<std::uint32_t>(color.red())
                                     | (static_cast<std::uint32_t>(color.green()) << 8)
                                     | (static_cast<std::uint32_t>(color.blue()) << 16));
}
