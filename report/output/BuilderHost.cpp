/*
 * Answers script requests during page building, taking the engine object and the page and line
 * variables from FState and passing the rest to TReportScriptHost. The builder writes its position
 * into that state, and the script can write back through CurY and NewPage. Requests that may alter
 * a report object are counted, which lets cached properties be refreshed.
 */
#include "BuilderHost.h"

namespace {
bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
} // namespace

bool TBuilderHost::IsEngine(void* object) const {
    const THandle* h = Resolve(object);
    return h && h->K == THandle::Engine;
}

bool TBuilderHost::GetProperty(void* object, const QString& path, Variant& value) {
    if (!IsEngine(object))
        return TReportScriptHost::GetProperty(object, path, value);
    if (Is(path, "CurY"))
        value = FState.CurY;
    else if (Is(path, "PageNo"))
        value = FState.Page;
    else if (Is(path, "TotalPages"))
        value = FState.TotalPages;
    else if (Is(path, "FinalPass"))
        value = FState.FinalPass;
    else if (Is(path, "PageHeight"))
        value = FState.PageHeight;
    else if (Is(path, "PageWidth"))
        value = FState.PageWidth;
    else if (Is(path, "FreeSpace"))
        value = FState.FreeSpace;
    else if (Is(path, "CurLine"))
        value = FState.Line;
    else
        return false;
    return true;
}

// Counts the attempt before the base class carries it out, whether or not it succeeds; a needless
// count costs one extra refresh.
void TBuilderHost::Touch(void* object) {
    if (const TReportObject* model = ModelObject(object))
        ++FChanges[model];
}

bool TBuilderHost::SetProperty(void* object, const QString& path, const Variant& value) {
    if (!IsEngine(object)) {
        Touch(object);
        return TReportScriptHost::SetProperty(object, path, value);
    }
    if (Is(path, "CurY")) {
        FState.CurY = value.toDouble();
        return true;
    }
    return false;
}

bool TBuilderHost::CallMethod(void* object, const QString& name, const QList<Variant>& args, Variant& result) {
    if (!IsEngine(object)) {
        // A method may change properties as well, so a call counts like an assignment.
        Touch(object);
        return TReportScriptHost::CallMethod(object, name, args, result);
    }
    if (Is(name, "NewPage")) {
        // Sets a flag; the page itself is broken when the next flow band is printed.
        FState.NewPageRequested = true;
        return true;
    }
    return false;
}

bool TBuilderHost::GetVariable(const QString& name, Variant& value) {
    // Tested before the base class, so these names hide report variables of the same name.
    if (Is(name, "Page#") || Is(name, "Page")) {
        value = FState.Page;
        return true;
    }
    if (Is(name, "TotalPages#") || Is(name, "TotalPages")) {
        value = FState.TotalPages;
        return true;
    }
    if (Is(name, "Line#") || Is(name, "Line")) {
        value = FState.Line;
        return true;
    }
    return TReportScriptHost::GetVariable(name, value);
}
