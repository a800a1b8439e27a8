#pragma once
// The report's objects as a tree: pages, bands, views. Picking one selects it
// on the surface (and shows its page).

#include <QHash>
#include <QTreeWidget>

class TDesignContext;
class TReportObject;

class TObjectTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TObjectTree(TDesignContext& context, QWidget* parent = nullptr);

    void Rebuild();
    QTreeWidgetItem* ItemOf(const TReportObject* object) const { return FItems.value(object); }

private:
    void AddObject(QTreeWidgetItem* parent, TReportObject& object);
    void ShowSelection();
    void PickedByUser();

    TDesignContext& FContext;
    QHash<const TReportObject*, QTreeWidgetItem*> FItems;
    bool FUpdating = false;
};
