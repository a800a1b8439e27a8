#pragma once
// Text forms of template property values: real numbers written with either
// decimal separator, True/False, integers, and Windows colour integers.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

// Report units are pixels at 96 dpi.
inline constexpr double fr1cm = 37.7953;
inline constexpr double fr1mm = 3.77953;
inline constexpr double fr1in = 96.0;

// Accepts ',' or '.' as decimal separator, an exponent, surrounding blanks.
// Not a number, or not finite: nullopt.
std::optional<double> ParseReportReal(const QString& text);
std::optional<std::int64_t> ParseReportInt(const QString& text);
// "True"/"False" (any case); "1"/"0" as well.
std::optional<bool> ParseReportBool(const QString& text);

// Canonical forms: '.' decimal, at most 15 significant digits, integers
// without a decimal part.
QString FormatReportReal(double value);
QString FormatReportBool(bool value);

// Colours are 0x00BBGGRR integers; system colours carry 0xFF (or 0x80 in old
// files) in the top byte and the system colour index in the low byte.
using TReportColor = std::int32_t;
inline constexpr TReportColor clBlack = 0;
inline constexpr TReportColor clWhite = 0x00FFFFFF;
inline constexpr TReportColor clNone = 0x1FFFFFFF;
inline constexpr TReportColor clWindowText = static_cast<TReportColor>(0xFF000008u);
inline constexpr TReportColor clWindow = static_cast<TReportColor>(0xFF000005u);
inline constexpr TReportColor clBtnFace = static_cast<TReportColor>(0xFF00000Fu);

bool IsSystemColor(TReportColor color);
// The colour as drawn: system colours take the usual light-theme values.
QColor ReportColorToQColor(TReportColor color);
TReportColor QColorToReportColor(const QColor& color);
