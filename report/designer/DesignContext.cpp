/*
 * Holds the designer's shared state and keeps it in step with the undo stack. Each index change of
 * the stack first prunes the selection and page index, then emits Changed, so panels redraw from a
 * state that matches the document. Selection and page changes made directly go through methods
 * that emit their own signals.
 */
#include "DesignContext.h"

#include "Report.h"
#include "ReportImpl.h"

#include <algorithm>

TDesignContext::TDesignContext(TReport& report, QObject* parent) : QObject(parent), FReport(report)
{
    connect(&FUndo, &QUndoStack::indexChanged, this, [this] {
        PruneSelection();
        emit Changed();
    });
}

TDesignContext::~TDesignContext()
{
    // The commands die with the stack, and the objects they hold with them.
    FSelection.clear();
    // FUndo is destroyed after this body and after FSelection; a signal it sends while clearing
    // must not reach the lambda, which uses both.
    FUndo.disconnect(this);
}

TReportDocument& TDesignContext::Document() const
{
    return FReport.Internals().Document;
}

// Page indexes count within this filtered list, not within Pages(): with a data page first, index
// 0 is the second document page.
std::vector<TReportObject*> TDesignContext::DesignPages() const
{
    std::vector<TReportObject*> pages;
    for (auto* page : Document().Pages())
        if (page != Document().DataPage())
            pages.push_back(page);
    return pages;
}

TReportObject* TDesignContext::CurrentPage() const
{
    const auto pages = DesignPages();
    if (pages.empty())
        return nullptr;
    // Clamped because the index can be out of range until PruneSelection has run.
    return pages[static_cast<size_t>(std::clamp(FPageIndex, 0, int(pages.size()) - 1))];
}

void TDesignContext::SetCurrentPage(int index)
{
    const int count = int(DesignPages().size());
    index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    if (index == FPageIndex)
        return;
    FPageIndex = index;
    FSelection.clear();
    emit PageChanged();
    emit SelectionChanged();
}

void TDesignContext::Select(const std::vector<TReportObject*>& objects)
{
    if (objects == FSelection)
        return;
    FSelection = objects;
    emit SelectionChanged();
}

bool TDesignContext::IsSelected(const TReportObject* object) const
{
    return std::find(FSelection.begin(), FSelection.end(), object) != FSelection.end();
}

void TDesignContext::ToggleSelected(TReportObject* object)
{
    // Works on a copy, since Select compares with FSelection and would emit nothing if that had
    // been edited in place.
    auto selection = FSelection;
    const auto it = std::find(selection.begin(), selection.end(), object);
    if (it == selection.end())
        selection.push_back(object);
    else
        selection.erase(it);
    Select(selection);
}

bool TDesignContext::InDocument(const TReportObject* object) const
{
    for (auto* o = object; o; o = o->Parent())
        if (o == &Document().Root())
            return true;
    return false;
}

void TDesignContext::ContentReplaced()
{
    // Must come before FUndo.clear(), whose signal runs PruneSelection: that would follow pointers
    // into the replaced content.
    FSelection.clear();
    FUndo.clear();
    FUndo.setClean();
    FPageIndex = 0;
    emit PageChanged();
    emit SelectionChanged();
    emit Changed();
}

void TDesignContext::PruneSelection()
{
    std::vector<TReportObject*> kept;
    for (auto* o : FSelection)
        if (InDocument(o))
            kept.push_back(o);
    if (kept != FSelection) {
        FSelection = kept;
        emit SelectionChanged();
    }
    const int count = int(DesignPages().size());
    // If undo removes the last of three pages while index 2 is on show, the index becomes 1. With
    // no pages left it stays as it is.
    if (FPageIndex >= count && count > 0) {
        FPageIndex = count - 1;
        emit PageChanged();
    }
}
