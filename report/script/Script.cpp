/*
 * Public face of the script engine: TScript hands its work to the interpreter held in Impl.
 * Compile turns exceptions into an Errors list and a flag, and CheckExpression into a message,
 * while RunMain, Evaluate and CallRoutine let them reach the caller. Globals and routines come
 * from the last program loaded.
 */
#include "Script.h"

#include "Parser.h"
#include "ScriptImpl.h"

// Without a known line, only the bare message is returned.
QString TScriptError::Text() const {
    if (Line <= 0)
        return Message;
    return QStringLiteral("Riga %1, colonna %2: %3").arg(Line).arg(Column).arg(Message);
}

TScript::TScript(TScriptHost* host) : d(std::make_unique<Impl>()) {
    d->Run.Host = host;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
TScript::~TScript() = default;

void TScript::SetHost(TScriptHost* host) {
    d->Run.Host = host;
}

bool TScript::Compile(const QString& source) {
    d->Errors.clear();
    d->Compiled = false;
    try {
        d->Run.Load(source);
        d->Compiled = true;
    } catch (const script::ParseError& e) {
        d->Run.Clear();
        d->Errors.append(TScriptError{e.Message, e.Line, e.Column});
    } catch (const Exception& e) {
        // A program that is still running must not be cleared, or its code would vanish while
        // being executed.
        if (!d->Run.Running())
            d->Run.Clear();
        d->Errors.append(TScriptError{e.Message(), 0, 0});
    }
    return d->Compiled;
}

bool TScript::Compile(const QString& source, const QString& language) {
    if (language.isEmpty() || language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0)
        return Compile(source);
    d->Errors.clear();
    d->Compiled = false;
    if (!d->Run.Running())
        d->Run.Clear();
    d->Errors.append(
        TScriptError{QStringLiteral("Linguaggio di script non supportato: '%1'").arg(language), 0, 0});
    return false;
}

const QList<TScriptError>& TScript::Errors() const {
    return d->Errors;
}

bool TScript::Compiled() const {
    return d->Compiled;
}

void TScript::RunMain() {
    d->Run.RunMain();
}

Variant TScript::Evaluate(const QString& expression) {
    return d->Run.Evaluate(expression);
}

// `error` may be null and stays untouched on success.
bool TScript::CheckExpression(const QString& expression, QString* error) {
    try {
        d->Run.Prepare(expression);
        return true;
    } catch (const Exception& e) {
        if (error)
            *error = e.Message();
        return false;
    }
}

bool TScript::HasRoutine(const QString& name) const {
    // Routines are keyed by lower-cased name.
    return d->Run.Prog.Routines.contains(name.toLower());
}

QStringList TScript::RoutineNames() const {
    QStringList names;
    for (const auto& r : d->Run.Prog.Routines)
        names << r->Name;
    return names;
}

Variant TScript::CallRoutine(const QString& name, const QList<Variant>& args) {
    return d->Run.Call(name, args);
}

Variant TScript::ObjectRef(void* object) {
    return script::MakeObject(object);
}

bool TScript::IsObjectRef(const Variant& v, void** object) {
    return script::IsObject(v, object);
}

// Raises for values without a text form, such as objects and arrays.
QString TScript::ValueText(const Variant& v) {
    return script::ToText(v);
}

void TScript::SetStepBudget(qint64 steps) {
    // Zero or less becomes 1, so the limit cannot be switched off this way.
    d->Run.StepBudget = steps > 0 ? steps : 1;
}

void TScript::SetMaxCallDepth(int depth) {
    d->Run.MaxDepth = depth > 0 ? depth : 1;
}

QStringList TScript::Messages() const {
    return d->Run.Env.Messages;
}
