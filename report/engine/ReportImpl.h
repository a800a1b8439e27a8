#pragma once
// The inside of TReport, shared by the engine's own parts (template and
// script here, page building and output elsewhere).

#include "Report.h"
#include "ReportDocument.h"
#include "ReportScriptHost.h"

#if QUARNEL_HAVE_SCRIPT
#include "Script.h"
#endif

#include <QStringList>

#include <memory>

// Whatever the output parts keep between calls (prepared pages...); they define it.
struct TReportOutputState;

struct TReport::Impl {
    explicit Impl(TReport& owner);
    ~Impl();

    TReport& Owner;
    TReportDocument Document;
    QStringList Errors;
    // Replaceable by a subclass that knows more names (page numbers, aggregates);
    // call ResetScript() after replacing it.
    std::unique_ptr<TReportScriptHost> Host;
#if QUARNEL_HAVE_SCRIPT
    std::unique_ptr<TScript> Script; // null until the first PrepareScript
#endif
    std::shared_ptr<TReportOutputState> Output;

    // The script text, language and success of the last compilation.
    QString CompiledSource;
    QString CompiledLanguage;
    bool ScriptCompiled = false;
    bool ScriptOk = false;

    // Statements one evaluation may run (a script that never ends must not hang the program).
    static constexpr qint64 ScriptStepBudget = 10'000'000; // a few seconds at most

    // Drops the compiled script: call after the content changed.
    void ResetScript();
    // Whether the compiled script still matches the template.
    bool ScriptUpToDate() const;
    // ReportOptions.Name of the façade is the model's attribute.
    void NameToModel();
    void NameFromModel();
    // Replaces the content; the script is compiled anew when next needed.
    void ReplaceContent(TReportDocument& loaded);
};
