#pragma once
// The designer's edits, one undo command each. A command holds the objects it
// takes out of the tree, so pointers to them stay valid while it lives.

#include "ReportDocument.h"

#include <QList>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <vector>

class TReport;

// Command ids for merging.
enum TDesignCommandId { cidMove = 1, cidScript = 2 };

// Properties of some objects, before and after an edit (the edit is done
// already when the command is pushed). Moves with the same merge key merge.
class TSetPropertiesCommand : public QUndoCommand {
public:
    struct TChange {
        TReportObject* Object;
        QList<TReportProperty> Before;
        QList<TReportProperty> After;
    };
    TSetPropertiesCommand(const QString& text, std::vector<TChange> changes, int mergeKey = 0);

    // Runs `edit` on the objects and makes a command of what it changed;
    // null when nothing changed.
    static std::unique_ptr<TSetPropertiesCommand> Record(const QString& text,
        const std::vector<TReportObject*>& objects, const std::function<void(TReportObject&)>& edit,
        int mergeKey = 0);

    void undo() override;
    void redo() override;
    int id() const override { return FMergeKey ? cidMove : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    std::vector<TChange> FChanges;
    int FMergeKey;
};

// A new child (page, band, view) put at `index` of `parent`.
class TInsertObjectCommand : public QUndoCommand {
public:
    TInsertObjectCommand(const QString& text, TReportObject* parent, int index, std::unique_ptr<TReportObject> object);
    TReportObject* Object() const { return FObject; }
    void undo() override;
    void redo() override;

private:
    TReportObject* FParent;
    int FIndex;
    TReportObject* FObject;
    std::unique_ptr<TReportObject> FHeld;
};

// One object taken out of its parent. Several deletions go under one parent command.
class TDeleteObjectCommand : public QUndoCommand {
public:
    TDeleteObjectCommand(TReportObject* object, QUndoCommand* parent);
    void undo() override;
    void redo() override;

private:
    TReportObject* FParent;
    int FIndex;
    TReportObject* FObject;
    std::unique_ptr<TReportObject> FHeld;
};

// A child moved to another place among its siblings (page order, z-order).
class TMoveChildCommand : public QUndoCommand {
public:
    TMoveChildCommand(const QString& text, TReportObject* parent, int from, int to);
    void undo() override;
    void redo() override;

private:
    void Move(int from, int to);
    TReportObject* FParent;
    int FFrom;
    int FTo;
};

// The script text; consecutive edits merge.
class TSetScriptCommand : public QUndoCommand {
public:
    TSetScriptCommand(TReportDocument& doc, QString before, QString after);
    void undo() override;
    void redo() override;
    int id() const override { return cidScript; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    TReportDocument& FDoc;
    QString FBefore;
    QString FAfter;
};

// Variables and report options: the root's properties, the variable list and
// the façade's report name, all as one step.
class TSetReportOptionsCommand : public QUndoCommand {
public:
    struct TState {
        QList<TReportProperty> Properties;
        QList<TReportVariable> Variables;
        QString Name;
    };
    static TState Capture(TReport& report);
    TSetReportOptionsCommand(TReport& report, TState before, TState after);
    void undo() override;
    void redo() override;

private:
    void Apply(const TState& state);
    TReport& FReport;
    TState FBefore;
    TState FAfter;
};

// Replaces all properties of an object, keeping their order.
void SetAllProperties(TReportObject& object, const QList<TReportProperty>& properties);
