#pragma once
// The functions and constants every script has: strings, numbers, dates,
// formatting. None of them reaches outside the script.

#include "Value.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace script {

// What a built-in function may touch besides its arguments.
struct BuiltinEnv {
    QStringList Messages;  // ShowMessage texts (there is no user interface here)
    QString LastException; // for ExceptionMessage
};

using BuiltinFn = Variant (*)(QList<Variant>& args, BuiltinEnv& env);

struct BuiltinInfo {
    const char* Name;
    int MinArgs;
    int MaxArgs;      // -1: any number
    unsigned VarMask; // bit i: argument i is a var parameter, written back after the call
    BuiltinFn Fn;
};

int FindBuiltin(const QString& lowerName); // -1 when there is none
const BuiltinInfo& Builtin(int index);
bool FindConstant(const QString& lowerName, Variant& value);

// A date, a time, a date and time, or a serial number as a date and time; null raises.
QDateTime ToDateTime(const Variant& value);

// Delphi-style formatting, locale independent: '.' decimals, ',' thousands.
QString FormatFloat(const QString& format, double value);
QString FormatText(const QString& format, const QList<Variant>& args);
QString FormatDateTime(const QString& format, const Variant& value);

} // namespace script
