#pragma once
// The selected objects' properties: the known ones first (typed: text, font,
// frame, alignment, rotation, colours, data, events), then every property the
// first selected object holds, as stored. An edit applies to every selected
// object and is one undo step.

#include <QTreeWidget>

class TDesignContext;
class TReportObject;

class TPropertyInspector : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPropertyInspector(TDesignContext& context, QWidget* parent = nullptr);

    // The row of a property ("Text", "Font.Size", or a stored name), null when not shown.
    QTreeWidgetItem* ItemFor(const QString& key) const;
    // Applies a value typed for a row, as the editor does.
    void ApplyValue(const QString& key, const QString& value);

    void Refresh();

private:
    void ScheduleRefresh();
    void AddTypedRows(TReportObject& object);
    void AddRawRows(TReportObject& object);
    QTreeWidgetItem* AddRow(QTreeWidgetItem* group, const QString& key, const QString& value,
                            const QStringList& choices = {});
    QTreeWidgetItem* AddCheckRow(QTreeWidgetItem* group, const QString& key, bool value);
    void ItemEdited(QTreeWidgetItem* item, int column);

    TDesignContext& FContext;
    QTreeWidgetItem* FTyped = nullptr;
    QTreeWidgetItem* FRaw = nullptr;
    bool FUpdating = false;
    bool FRefreshPending = false;
};
