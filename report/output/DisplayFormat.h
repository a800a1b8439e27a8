#pragma once
// Memo values as text: DisplayFormat.Kind / FormatStr of a view, or the
// engine's plain form (null as the empty text, integers in decimal).

#include "Variant.h"

#include <QString>

class TReportObject;

QString FormatDisplayValue(const Variant& value, const TReportObject& view);
QString PlainValueText(const Variant& value);
