/*
 * Fills a tree with the document's datasets and their fields, and refills it whenever the context
 * reports a changed model. Dragging a field row packs three strings kept in the item's roles into
 * mime data, which TDesignSurface::dropEvent unpacks to create a memo.
 */
#include "DataTree.h"

#include "DesignContext.h"
#include "DesignSurface.h"
#include "MemTable.h"
#include "Report.h"

#include <QMimeData>

namespace {

constexpr int DataSetRole = Qt::UserRole;
constexpr int DataSetNameRole = Qt::UserRole + 1;
constexpr int FieldRole = Qt::UserRole + 2;

} // namespace

TDataTree::TDataTree(TDesignContext& context, QWidget* parent) : QTreeWidget(parent), FContext(context)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    connect(&FContext, &TDesignContext::Changed, this, &TDataTree::Rebuild);
    Rebuild();
}

void TDataTree::Rebuild()
{
    clear();
    for (const auto& ref : FContext.Document().Datasets()) {
        auto* set = new QTreeWidgetItem(this, {ref.DataSetName});
        set->setFlags(set->flags() & ~Qt::ItemIsDragEnabled);
        const auto* bridge = TReportDataSet::Find(ref.DataSetName);
        // A dataset that can't be found, or has no DataSet behind it, keeps its row but shows no
        // fields.
        if (!bridge || !bridge->DataSet)
            continue;
        for (int i = 0; i < bridge->DataSet->FieldCount(); ++i) {
            const QString field = bridge->DataSet->Field(i)->FieldName();
            auto* item = new QTreeWidgetItem(set, {field});
            item->setData(0, DataSetRole, ref.DataSet);
            item->setData(0, DataSetNameRole, ref.DataSetName);
            item->setData(0, FieldRole, field);
            item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        }
    }
    // clear() dropped the old items and their expanded state, so each rebuild opens the whole tree
    // again.
    expandAll();
}

QStringList TDataTree::mimeTypes() const
{
    return {QString::fromLatin1(FieldMimeType)};
}

QMimeData* TDataTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Dataset rows never get a FieldRole value, so an empty one means there is no field to drag.
    if (items.isEmpty() || items.front()->data(0, FieldRole).toString().isEmpty())
        return nullptr;
    const auto* item = items.front();
    auto* data = new QMimeData;
    // dropEvent relies on this order and on exactly three parts: "DS", "Orders" and "Total" travel
    // as "DS\nOrders\nTotal".
    const QString text = item->data(0, DataSetRole).toString() + QLatin1Char('\n')
                         + item->data(0, DataSetNameRole).toString() + QLatin1Char('\n')
                         + item->data(0, FieldRole).toString();
    data->setData(QString::fromLatin1(FieldMimeType), text.toUtf8());
    return data;
}
