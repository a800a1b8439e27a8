#pragma once
// Script values: variants with the script's own kinds (object references,
// sets, arrays, caught exceptions) and the operators of the language.

#include "Exception.h"
#include "Variant.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace script {

struct ObjectRefValue {
    void* Object = nullptr;
};

// A set literal: its elements in order (ranges expanded). Handed to the host
// as the usual bit mask of ordinals 0 to 63.
struct SetValue {
    QList<Variant> Items;
};

struct ArrayData {
    QList<Variant> Items;
    qint64 Low = 0;
    Variant Fill; // value of new elements (SetLength)
};

// Arrays are shared by reference, as dynamic arrays are.
struct ArrayValue {
    std::shared_ptr<ArrayData> Data;
};

struct ExceptionValue {
    QString ClassName;
    QString Message;
};

} // namespace script

Q_DECLARE_METATYPE(script::ObjectRefValue)
Q_DECLARE_METATYPE(script::SetValue)
Q_DECLARE_METATYPE(script::ArrayValue)
Q_DECLARE_METATYPE(script::ExceptionValue)

namespace script {

enum class Kind { Null, Bool, Int, Real, String, Date, Object, Set, Array, Exception, Other };

Kind KindOf(const Variant& v);
QString KindName(const Variant& v); // Italian-facing type name for messages

Variant MakeInt(qint64 n); // int when it fits, else qlonglong
Variant MakeObject(void* object);
bool IsObject(const Variant& v, void** object = nullptr);

// A run-time error of the script: try/except catches it.
class EScriptError : public Exception {
public:
    explicit EScriptError(QString message, QString className = QStringLiteral("Exception"))
        : Exception(std::move(message)), ClassName(std::move(className)) {}
    QString ClassName;
    int Line = 0; // where it arose, 0 while unknown
    int Column = 0;
};

// A stop that no try/except may catch: the step budget or the call depth ran out.
class EScriptAbort : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Fail(const QString& message);

// Conversions; each raises a script error when the value does not convert.
qint64 ToInt(const Variant& v);
double ToReal(const Variant& v);
bool ToBool(const Variant& v);
QString ToText(const Variant& v); // VarToStr: null gives ''
bool TryParseNumber(const QString& text, Variant& number);

// Decimal text with the shortest natural form: 2.5, 0.1, 1E20.
QString RealToText(double d);

// Dates are days since 30 December 1899, the fraction is the time of day.
double DateToSerial(const Variant& v);
Variant SerialToDateTime(double serial);
QString DateText(const QDate& d);
QString TimeText(const QTime& t);
QString DateTimeText(const QDateTime& dt);

enum class Op {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    In,
    Neg,
    Not,
    Plus,
    Is,
    As // handled by the interpreter: the right side is a class name
};

Variant Binary(Op op, const Variant& a, const Variant& b);
Variant Unary(Op op, const Variant& a);
// -1, 0 or 1; null is below every other value.
int Compare(const Variant& a, const Variant& b);
bool Equal(const Variant& a, const Variant& b);
// Whether x is among the set's elements or the bits of an integer set.
bool InSet(const Variant& x, const Variant& set);
// A set as the bit mask of its ordinals (0 to 63).
qint64 SetToMask(const Variant& v);

} // namespace script
