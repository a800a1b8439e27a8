#pragma once
// The report's datasets with their fields. A field dragged onto a band of the
// surface becomes a memo bound to it.

#include <QTreeWidget>

class TDesignContext;

class TDataTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDataTree(TDesignContext& context, QWidget* parent = nullptr);
    void Rebuild();
    // The drag data of an item, as a drop on the surface reads it.
    QMimeData* MimeDataOf(QTreeWidgetItem* item) const { return mimeData({item}); }

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;

private:
    TDesignContext& FContext;
};
