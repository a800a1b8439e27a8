/*
 * Implements the designer's edits as commands for a QUndoStack, whose push() runs redo() at once.
 * Property, script and option commands keep full before and after states and write one of them
 * back. Insert and delete commands pass ownership of an object between the tree and FHeld, while a
 * raw pointer keeps track of it. Commands on the stack must be undone and redone in stack order,
 * because stored indexes and parents fit only the tree state they were made for.
 */
#include "DesignCommands.h"

#include "Report.h"
#include "ReportImpl.h"

// Clearing first also removes properties that are absent from the list. The list must be a copy:
// if it referred to the object's own storage, it would be emptied before the loop.
void SetAllProperties(TReportObject& object, const QList<TReportProperty>& properties)
{
    object.ClearProperties();
    for (const auto& p : properties)
        object.SetProperty(p.Name, p.Value);
}

// --- TSetPropertiesCommand

TSetPropertiesCommand::TSetPropertiesCommand(const QString& text, std::vector<TChange> changes, int mergeKey)
    : QUndoCommand(text), FChanges(std::move(changes)), FMergeKey(mergeKey)
{
}

// The edit runs here, between two snapshots, so the redo() that push() triggers merely writes the
// same After values again. Objects that the edit left alone are dropped.
std::unique_ptr<TSetPropertiesCommand> TSetPropertiesCommand::Record(const QString& text,
    const std::vector<TReportObject*>& objects, const std::function<void(TReportObject&)>& edit, int mergeKey)
{
    std::vector<TChange> changes;
    for (auto* object : objects) {
        TChange change{object, object->Properties(), {}};
        edit(*object);
        change.After = object->Properties();
        if (change.After != change.Before)
            changes.push_back(std::move(change));
    }
    if (changes.empty())
        return nullptr;
    return std::make_unique<TSetPropertiesCommand>(text, std::move(changes), mergeKey);
}

void TSetPropertiesCommand::undo()
{
    for (auto it = FChanges.rbegin(); it != FChanges.rend(); ++it)
        SetAllProperties(*it->Object, it->Before);
}

void TSetPropertiesCommand::redo()
{
    for (const auto& c : FChanges)
        SetAllProperties(*c.Object, c.After);
}

// Keeps the first Before and takes the newest After: a move from 10 to 12 followed by one from 12
// to 16 becomes a single step from 10 to 16. Objects are compared position by position, so the
// same set in another order doesn't merge.
bool TSetPropertiesCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const TSetPropertiesCommand*>(other);
    if (next->FMergeKey != FMergeKey || next->FChanges.size() != FChanges.size())
        return false;
    for (size_t i = 0; i < FChanges.size(); ++i)
        if (FChanges[i].Object != next->FChanges[i].Object)
            return false;
    for (size_t i = 0; i < FChanges.size(); ++i)
        FChanges[i].After = next->FChanges[i].After;
    return true;
}

// --- TInsertObjectCommand

TInsertObjectCommand::TInsertObjectCommand(const QString& text, TReportObject* parent, int index,
                                           std::unique_ptr<TReportObject> object)
    : QUndoCommand(text), FParent(parent), FIndex(index), FObject(object.get()), FHeld(std::move(object))
{
}

// The object is looked up by pointer, and FHeld owns it until redo() hands it back to the parent.
void TInsertObjectCommand::undo()
{
    FHeld = FParent->TakeChild(FParent->IndexOfChild(FObject));
}

void TInsertObjectCommand::redo()
{
    FParent->InsertChild(FIndex, std::move(FHeld));
}

// --- TDeleteObjectCommand

TDeleteObjectCommand::TDeleteObjectCommand(TReportObject* object, QUndoCommand* parent)
    : QUndoCommand(parent), FParent(object->Parent()), FIndex(FParent->IndexOfChild(object)), FObject(object)
{
}

void TDeleteObjectCommand::undo()
{
    FParent->InsertChild(FIndex, std::move(FHeld));
}

void TDeleteObjectCommand::redo()
{
    // The index is taken again because earlier deletions in the same group shift siblings.
    // Deleting A and B from A, B, C finds B at 0, not 1; undo runs in reverse and puts B back at
    // 0, then A at 0.
    FIndex = FParent->IndexOfChild(FObject);
    FHeld = FParent->TakeChild(FIndex);
}

// --- TMoveChildCommand

TMoveChildCommand::TMoveChildCommand(const QString& text, TReportObject* parent, int from, int to)
    : QUndoCommand(text), FParent(parent), FFrom(from), FTo(to)
{
}

// `to` counts places after the child has been taken out: moving 0 to 2 in A, B, C gives B, C, A,
// and moving 2 to 0 restores it exactly.
void TMoveChildCommand::Move(int from, int to)
{
    auto child = FParent->TakeChild(from);
    FParent->InsertChild(to, std::move(child));
}

void TMoveChildCommand::undo()
{
    Move(FTo, FFrom);
}

void TMoveChildCommand::redo()
{
    Move(FFrom, FTo);
}

// --- TSetScriptCommand

TSetScriptCommand::TSetScriptCommand(TReportDocument& doc, QString before, QString after)
    : QUndoCommand(QStringLiteral("Script")), FDoc(doc), FBefore(std::move(before)), FAfter(std::move(after))
{
}

void TSetScriptCommand::undo()
{
    FDoc.SetScriptText(FBefore);
}

void TSetScriptCommand::redo()
{
    FDoc.SetScriptText(FAfter);
}

// FBefore stays, so a run of script edits undoes to the text before the first one.
bool TSetScriptCommand::mergeWith(const QUndoCommand* other)
{
    FAfter = static_cast<const TSetScriptCommand*>(other)->FAfter;
    return true;
}

// --- TSetReportOptionsCommand

TSetReportOptionsCommand::TState TSetReportOptionsCommand::Capture(TReport& report)
{
    auto& doc = report.Internals().Document;
    return {doc.Root().Properties(), doc.Variables(), report.ReportOptions.Name};
}

TSetReportOptionsCommand::TSetReportOptionsCommand(TReport& report, TState before, TState after)
    : QUndoCommand(QStringLiteral("Opzioni")), FReport(report), FBefore(std::move(before)), FAfter(std::move(after))
{
}

// Replaces all three parts, so both states must be complete snapshots as Capture makes them.
void TSetReportOptionsCommand::Apply(const TState& state)
{
    auto& doc = FReport.Internals().Document;
    SetAllProperties(doc.Root(), state.Properties);
    doc.SetVariables(state.Variables);
    FReport.ReportOptions.Name = state.Name;
}

void TSetReportOptionsCommand::undo()
{
    Apply(FBefore);
}

void TSetReportOptionsCommand::redo()
{
    Apply(FAfter);
}
