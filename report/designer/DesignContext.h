#pragma once
// What the designer's panels share: the report being edited, its undo stack,
// the page on show and the selection. Panels redraw on its signals.

#include "ReportDocument.h"

#include <QObject>
#include <QUndoStack>

#include <vector>

class TReport;

class TDesignContext : public QObject {
    Q_OBJECT
public:
    explicit TDesignContext(TReport& report, QObject* parent = nullptr);
    ~TDesignContext() override;

    TReport& Report() const { return FReport; }
    TReportDocument& Document() const;
    QUndoStack& Undo() { return FUndo; }

    // Pages the designer shows as tabs: every page but the data page.
    std::vector<TReportObject*> DesignPages() const;
    TReportObject* CurrentPage() const;
    int CurrentPageIndex() const { return FPageIndex; }
    void SetCurrentPage(int index);

    const std::vector<TReportObject*>& Selection() const { return FSelection; }
    void Select(const std::vector<TReportObject*>& objects);
    void SelectOne(TReportObject* object) { Select(object ? std::vector{object} : std::vector<TReportObject*>{}); }
    bool IsSelected(const TReportObject* object) const;
    void ToggleSelected(TReportObject* object);

    // Whether `object` still belongs to the document (undo may have taken it out).
    bool InDocument(const TReportObject* object) const;

    // After the whole content was replaced (new report, file opened).
    void ContentReplaced();
    // After an edit that did not go through the undo stack's signals.
    void NotifyChanged() { emit Changed(); }

signals:
    void Changed();           // the model changed: redraw everything
    void SelectionChanged();
    void PageChanged();

private:
    void PruneSelection();

    TReport& FReport;
    QUndoStack FUndo;
    int FPageIndex = 0;
    std::vector<TReportObject*> FSelection;
};
