#pragma once
// The script host while pages are built: on top of the report's objects it
// knows the page and line numbers and the engine's own state.

#include "ReportScriptHost.h"

#include <QHash>

struct TBuildState {
    int Page = 0;       // 1-based number of the page being built
    int TotalPages = 0; // known on the second pass of a report that asks for it
    int Line = 0;       // 1-based number of the record within its data band
    double CurY = 0;    // report units below the top of the printable area
    double PageHeight = 0;
    double PageWidth = 0;
    double FreeSpace = 0;
    bool FinalPass = true;
    bool NewPageRequested = false;
};

class TBuilderHost : public TReportScriptHost {
public:
    explicit TBuilderHost(TReport& report) : TReportScriptHost(report), FState(State) {}

    TBuildState State; // what the page numbers and the engine object answer

    bool GetProperty(void* object, const QString& path, Variant& value) override;
    bool SetProperty(void* object, const QString& path, const Variant& value) override;
    bool CallMethod(void* object, const QString& name, const QList<Variant>& args, Variant& result) override;
    bool GetVariable(const QString& name, Variant& value) override;

    // How often the script has changed an object: views cache what they read
    // of their properties until this moves.
    quint64 Changes(const TReportObject* object) const { return FChanges.value(object, 0); }

private:
    bool IsEngine(void* object) const;
    void Touch(void* object);
    QHash<const TReportObject*, quint64> FChanges;
    TBuildState& FState;
};
