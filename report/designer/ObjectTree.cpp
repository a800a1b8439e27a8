/*
 * Mirrors the document's objects as tree items and keeps the tree's selection and the context's in
 * step in both directions. A change of the document rebuilds all items, while a change of
 * selection only marks them anew. What the user picks goes to the context. FUpdating is raised
 * while the tree alters itself, so its own selection signals are not taken for a pick.
 */
#include "ObjectTree.h"

#include "DesignContext.h"
#include "DesignerTexts.h"

#include <QHeaderView>

namespace {

constexpr int ObjectRole = Qt::UserRole;

TReportObject* ObjectOf(const QTreeWidgetItem* item)
{
    return static_cast<TReportObject*>(item->data(0, ObjectRole).value<void*>());
}

} // namespace

TObjectTree::TObjectTree(TDesignContext& context, QWidget* parent) : QTreeWidget(parent), FContext(context)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(&FContext, &TDesignContext::Changed, this, &TObjectTree::Rebuild);
    connect(&FContext, &TDesignContext::SelectionChanged, this, &TObjectTree::ShowSelection);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TObjectTree::PickedByUser);
    Rebuild();
}

void TObjectTree::Rebuild()
{
    FUpdating = true;
    clear();
    // The map points at items that clear() has just deleted, so the two must be emptied together.
    FItems.clear();
    auto& root = FContext.Document().Root();
    auto* top = new QTreeWidgetItem(this, {DText("dsgReport")});
    top->setData(0, ObjectRole, QVariant::fromValue<void*>(&root));
    FItems.insert(&root, top);
    for (auto* child : root.Objects())
        AddObject(top, *child);
    expandAll();
    FUpdating = false;
    // The new items start unselected. This call comes after FUpdating is lowered, because
    // ShowSelection raises and lowers it itself.
    ShowSelection();
}

void TObjectTree::AddObject(QTreeWidgetItem* parent, TReportObject& object)
{
    auto* item = new QTreeWidgetItem(parent, {object.Name().isEmpty() ? object.ClassName() : object.Name()});
    item->setToolTip(0, object.ClassName());
    item->setData(0, ObjectRole, QVariant::fromValue<void*>(&object));
    FItems.insert(&object, item);
    for (auto* child : object.Objects())
        AddObject(item, *child);
}

// A selected object that has no item is passed over.
void TObjectTree::ShowSelection()
{
    FUpdating = true;
    clearSelection();
    for (auto* o : FContext.Selection())
        if (auto* item = FItems.value(o)) {
            item->setSelected(true);
            scrollToItem(item);
        }
    FUpdating = false;
}

void TObjectTree::PickedByUser()
{
    if (FUpdating)
        return;
    // Objects are copied out first, so nothing below relies on tree items, which a rebuild
    // deletes.
    std::vector<TReportObject*> picked;
    for (auto* item : selectedItems())
        picked.push_back(ObjectOf(item));
    // Show the page the first picked object is on.
    if (!picked.empty()) {
        const auto pages = FContext.DesignPages();
        // Climbs from the object through its parents until one is a design page; an object below
        // none of them leaves the current page as it is.
        for (auto* o = picked.front(); o; o = o->Parent())
            for (size_t i = 0; i < pages.size(); ++i)
                if (pages[i] == o)
                    FContext.SetCurrentPage(int(i));
    }
    FContext.Select(picked);
}
