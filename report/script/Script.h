#pragma once
// The template script: a Pascal-like language compiled from a template's
// script text and run against the report through a host. Scripts reach
// nothing but what the host offers: no files, processes or network.

#include "Exception.h"
#include "Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What the report offers to its script. Every lookup answers false when the
// name is unknown, so the script can report it.
class TScriptHost {
public:
    virtual ~TScriptHost() = default;
    // A report object (page, band, view, dataset, "Report", "Engine") by name.
    virtual bool FindObject(const QString& name, void*& object) = 0;
    // A property of an object by dotted path ("Height", "Font.Color", "Frame.Typ").
    // A value that is itself an object comes back as TScript::ObjectRef.
    virtual bool GetProperty(void* object, const QString& path, Variant& value) = 0;
    virtual bool SetProperty(void* object, const QString& path, const Variant& value) = 0;
    // A method of an object ("Memo.Add", "ShowBand", "Variables"...).
    virtual bool CallMethod(void* object, const QString& name, const QList<Variant>& args,
                            Variant& result) = 0;
    // <dataset."Field">, and dataset."Field" in memo expressions.
    virtual bool GetDataField(const QString& dataset, const QString& field, Variant& value) = 0;
    // <Page#>, <Line#>, <TotalPages#>, <Date>, <Time> and report variables.
    virtual bool GetVariable(const QString& name, Variant& value) = 0;
    // Functions the engine adds (SUM, COUNT, AVG, MIN, MAX over a band, ...).
    virtual bool CallFunction(const QString& name, const QList<Variant>& args, Variant& result) = 0;
    // Indexed properties: Report.Variables['Name'] asks (Report, "Variables", ['Name']) unless
    // Report.Variables is an object of its own, then (that object, "", ['Name']). By default
    // reading calls the method `path` with the index, writing with the index and then the value.
    virtual bool GetIndexedProperty(void* object, const QString& path, const QList<Variant>& index,
                                    Variant& value) {
        return CallMethod(object, path, index, value);
    }
    virtual bool SetIndexedProperty(void* object, const QString& path, const QList<Variant>& index,
                                    const Variant& value) {
        Variant ignored;
        return CallMethod(object, path, QList<Variant>(index) << value, ignored);
    }
};

struct TScriptError {
    QString Message; // Italian
    int Line = 0;    // 1-based; 0 when unknown
    int Column = 0;
    // "Riga 3, colonna 5: Atteso ';' ma trovato 'end'"
    QString Text() const;
};

// Values: integers come as int (qlonglong beyond 32 bits), reals as double, texts as
// QString, booleans as bool, dates as QDate, QTime or QDateTime, null as an invalid
// Variant, host objects as ObjectRef. Sets such as [fsBold, fsItalic] reach the host as
// the bit mask of their ordinals (3). Integer arithmetic is 64-bit and raises on overflow;
// '/' always gives a real; null spreads through arithmetic and is below every value.

class TScript;
QString ExpandMemoText(const QString& text, TScript& script,
                       QString (*format)(const Variant& value, void* context), void* context);

class TScript {
public:
    explicit TScript(TScriptHost* host = nullptr);
    ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    void SetHost(TScriptHost* host);

    // Parses the program; answers false and fills Errors() on failure.
    bool Compile(const QString& source);
    // The same for a template's ScriptLanguage: only "PascalScript" (or no language) is ours;
    // any other fails with "Linguaggio di script non supportato: '...'".
    bool Compile(const QString& source, const QString& language);
    const QList<TScriptError>& Errors() const;
    bool Compiled() const;

    // Runs the main begin..end block. Raises Exception on a run-time error.
    void RunMain();
    // Evaluates an expression in the program's context (its globals and
    // routines are visible). Raises Exception when it cannot be evaluated.
    Variant Evaluate(const QString& expression);
    // Parses an expression without evaluating it (and keeps it for Evaluate); answers
    // false with the Italian message in `error` when it is not a valid expression.
    bool CheckExpression(const QString& expression, QString* error = nullptr);
    bool HasRoutine(const QString& name) const;
    QStringList RoutineNames() const; // as declared, in no particular order
    // Calls a procedure or function, e.g. an event handler with its Sender.
    // Arguments beyond the routine's parameters are dropped; missing ones raise.
    Variant CallRoutine(const QString& name, const QList<Variant>& args);

    // Script values that stand for host objects.
    static Variant ObjectRef(void* object);
    static bool IsObjectRef(const Variant& v, void** object = nullptr);
    // A value as memo texts show it: plain decimal integers, reals in their shortest form
    // with '.' (2.5, 1E20), dates dd/MM/yyyy, times HH:mm:ss, True/False, null as ''.
    static QString ValueText(const Variant& v);

    // Statements an evaluation may run before it stops with an error (endless loops);
    // 10 million by default, a few seconds of work.
    void SetStepBudget(qint64 steps);
    // Nesting of routine calls before a run stops with an error (runaway recursion).
    void SetMaxCallDepth(int depth);
    // Texts that ShowMessage was given since the last Compile (there is no user interface here).
    QStringList Messages() const;

private:
    friend QString ExpandMemoText(const QString&, TScript&, QString (*)(const Variant&, void*), void*);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Expands a memo text: every [expression] is evaluated and replaced by its
// value as text (null gives the empty text); the rest stays as it is.
// `format` turns a value into text (DisplayFormat); null means the default.
QString ExpandMemoText(const QString& text, TScript& script,
                       QString (*format)(const Variant& value, void* context) = nullptr,
                       void* context = nullptr);
