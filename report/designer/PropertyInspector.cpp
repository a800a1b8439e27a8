/*
 * Shows the first selected object's properties in two groups, typed rows with readable values and
 * raw rows with the stored text, and writes edits to the whole selection. Context signals lead to
 * a delayed Refresh, which rebuilds all rows. An edit travels from the delegate through
 * itemChanged to ItemEdited, which handles raw rows itself and passes typed ones to ApplyValue.
 * Both paths record a command for the undo stack. FUpdating keeps the rows filled by Refresh from
 * being taken for edits, and FRefreshPending keeps refreshes from piling up.
 */
#include "PropertyInspector.h"

#include "DesignCommands.h"
#include "DesignContext.h"
#include "DesignerTexts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// KeyRole is set on both columns, the other two roles on the value column only. An item without a
// key is a group heading, which can be neither edited nor applied.
constexpr int KeyRole = Qt::UserRole;
constexpr int ChoicesRole = Qt::UserRole + 1;
constexpr int RawRole = Qt::UserRole + 2;
// Stands for a CR LF pair in the one-line cell: two lines A and B show as A, the mark, B. Edits
// turn the mark back into CR LF before the value is stored.
const QString LineBreakMark = QStringLiteral("\u21B5");

// Only the value column edits; rows with choices edit with a drop-down.
class TValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // No editor for the name column, for group headings, which have no key, or for check rows,
        // which are toggled in place.
        if (index.column() != 1 || index.data(KeyRole).toString().isEmpty()
            || index.data(Qt::CheckStateRole).isValid())
            return nullptr;
        const QStringList choices = index.data(ChoicesRole).toStringList();
        if (choices.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        // Editable, so the list is only a suggestion and a value outside it can be typed, such as
        // a dataset the document does not know.
        box->setEditable(true);
        box->addItems(choices);
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // In an editable box setCurrentText fills the edit field even when the text is not among
        // the items, so unlisted values survive opening the editor.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    // Takes the text of the box and not its index, so typed values count too. Setting the data
    // raises itemChanged, which brings the value to ItemEdited.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// The names must match the choices offered in AddTypedRows and the comparisons in ApplyValue. Left
// shares the final return, which also gives the function a result for a value outside the enum.
QString HAlignName(THAlign a)
{
    switch (a) {
    case THAlign::Right: return QStringLiteral("haRight");
    case THAlign::Center: return QStringLiteral("haCenter");
    case THAlign::Block: return QStringLiteral("haBlock");
    case THAlign::Left: break;
    }
    return QStringLiteral("haLeft");
}

QString VAlignName(TVAlign a)
{
    switch (a) {
    case TVAlign::Bottom: return QStringLiteral("vaBottom");
    case TVAlign::Center: return QStringLiteral("vaCenter");
    case TVAlign::Top: break;
    }
    return QStringLiteral("vaTop");
}

// Letter case is ignored for bar codes because the classes spell it two ways, TfrxBarCodeView and
// TfrxBarcode2DView.
bool IsTextView(const TReportObject& o)
{
    return o.IsView() && (o.ClassName().contains(QLatin1String("Memo")) || o.ClassName() == QLatin1String("TfrxRichView")
                          || o.ClassName().contains(QLatin1String("Barcode"), Qt::CaseInsensitive));
}

QString RealText(double v)
{
    return FormatReportReal(v);
}

} // namespace

TPropertyInspector::TPropertyInspector(TDesignContext& context, QWidget* parent)
    : QTreeWidget(parent), FContext(context)
{
    setColumnCount(2);
    setHeaderLabels({DText("dsProperty"), DText("dsValue")});
    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    setItemDelegate(new TValueDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    setColumnWidth(0, 130);
    setAlternatingRowColors(true);
    connect(this, &QTreeWidget::itemChanged, this, &TPropertyInspector::ItemEdited);
    connect(&FContext, &TDesignContext::SelectionChanged, this, &TPropertyInspector::ScheduleRefresh);
    connect(&FContext, &TDesignContext::Changed, this, &TPropertyInspector::ScheduleRefresh);
    Refresh();
}

// Combines a burst of signals into one refresh: the first sets the flag and starts the timer, and
// the rest return until Refresh has lowered it.
void TPropertyInspector::ScheduleRefresh()
{
    // Not at once: the signal may come from inside this tree's own edit.
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // A zero timer fires once control is back in the event loop. Passing this as context drops the
    // call if the inspector is destroyed before then.
    QTimer::singleShot(0, this, [this] { Refresh(); });
}

QTreeWidgetItem* TPropertyInspector::AddRow(QTreeWidgetItem* group, const QString& key, const QString& value,
                                            const QStringList& choices)
{
    auto* item = new QTreeWidgetItem(group, {key, value});
    item->setData(0, KeyRole, key);
    item->setData(1, KeyRole, key);
    item->setData(1, ChoicesRole, choices);
    // Compares with the FRaw member, so Refresh has to create that group before any rows are
    // added.
    item->setData(1, RawRole, group == FRaw);
    // Item flags cover the whole row, not one column; it is the delegate that keeps the name
    // column from being edited.
    item->setFlags((item->flags() | Qt::ItemIsEditable) & ~Qt::ItemIsUserCheckable);
    return item;
}

QTreeWidgetItem* TPropertyInspector::AddCheckRow(QTreeWidgetItem* group, const QString& key, bool value)
{
    auto* item = new QTreeWidgetItem(group, {key, QString()});
    item->setData(0, KeyRole, key);
    item->setData(1, KeyRole, key);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    // Having a check state at all is what makes this a check row: the delegate and ItemEdited both
    // test whether the role is valid, not whether the box is ticked.
    item->setCheckState(1, value ? Qt::Checked : Qt::Unchecked);
    return item;
}

void TPropertyInspector::Refresh()
{
    // Lowered at the start, so a signal that arrives from here on can schedule another refresh.
    FRefreshPending = false;
    FUpdating = true;
    // clear() deletes the current item, so its key is remembered to find the same row afterwards.
    // The raw flag is kept as well, because a key such as Top can occur in both groups.
    const QString current = currentItem() ? currentItem()->data(0, KeyRole).toString() : QString();
    const bool currentRaw = currentItem() && currentItem()->data(1, RawRole).toBool();
    clear();
    // The groups were deleted by clear(), and ItemFor relies on null to know that there are none.
    FTyped = FRaw = nullptr;
    const auto& selection = FContext.Selection();
    // With several objects selected, the first one supplies the values. It is used only if it
    // still belongs to the document, since the refresh runs later than the signal that asked for
    // it.
    if (!selection.empty() && FContext.InDocument(selection.front())) {
        auto& object = *selection.front();
        FTyped = new QTreeWidgetItem(this, {object.Name(), object.ClassName()});
        FRaw = new QTreeWidgetItem(this, {DText("dsOther"), QString()});
        AddTypedRows(object);
        AddRawRows(object);
        expandAll();
        for (auto* group : {FTyped, FRaw})
            for (int i = 0; i < group->childCount(); ++i)
                if (group->child(i)->data(0, KeyRole).toString() == current
                    && group->child(i)->data(1, RawRole).toBool() == currentRaw)
                    setCurrentItem(group->child(i), 1);
    }
    FUpdating = false;
}

// The keys written here are the ones ApplyValue compares with, so a row with special handling
// needs the same spelling in both places.
void TPropertyInspector::AddTypedRows(TReportObject& o)
{
    auto* g = FTyped;
    AddRow(g, QStringLiteral("Name"), o.Name());
    if (o.IsPage()) {
        for (const char* key : {"PaperWidth", "PaperHeight", "PaperSize", "LeftMargin", "RightMargin", "TopMargin",
                                "BottomMargin", "Columns"})
            AddRow(g, QString::fromLatin1(key), o.Property(QString::fromLatin1(key)));
        AddRow(g, QStringLiteral("Orientation"), o.Property(u"Orientation", QStringLiteral("poPortrait")),
               {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")});
        // Pages end here and get neither position rows nor the event rows at the bottom.
        return;
    }
    // Bands get no Left or Width row; NewBand sets these to 0 and the printable width of the page.
    if (!o.IsBand())
        AddRow(g, QStringLiteral("Left"), RealText(o.Left()));
    AddRow(g, QStringLiteral("Top"), RealText(o.Top()));
    if (!o.IsBand())
        AddRow(g, QStringLiteral("Width"), RealText(o.Width()));
    AddRow(g, QStringLiteral("Height"), RealText(o.Height()));
    // The empty first entry lets the user unbind an object: ApplyValue removes both dataset
    // properties for an empty text.
    QStringList datasets{QString()};
    for (const auto& d : FContext.Document().Datasets())
        datasets << d.DataSetName;
    if (o.IsBand()) {
        if (IsDataBandKind(o.BandKind())) {
            AddRow(g, QStringLiteral("DataSet"), o.DataSetName(), datasets);
            for (const char* key : {"RowCount", "Columns", "ColumnWidth", "ColumnGap", "Filter"})
                AddRow(g, QString::fromLatin1(key), o.Property(QString::fromLatin1(key)));
        }
        if (o.BandKind() == TBandKind::GroupHeader)
            AddRow(g, QStringLiteral("Condition"), o.Property(u"Condition"));
        AddCheckRow(g, QStringLiteral("StartNewPage"), o.BoolProperty(u"StartNewPage"));
        AddCheckRow(g, QStringLiteral("Stretched"), o.BoolProperty(u"Stretched"));
    }
    if (o.IsView()) {
        if (IsTextView(o)) {
            AddRow(g, QStringLiteral("Text"), QString(o.Text()).replace(QStringLiteral("\r\n"), LineBreakMark));
            // The font that is in effect is shown, not just one stored on the object itself.
            // Editing one of its rows gives the object a font of its own.
            const TReportFont font = o.EffectiveFont();
            AddRow(g, QStringLiteral("Font.Name"), font.Name);
            AddRow(g, QStringLiteral("Font.Size"), QString::number(font.PixelSize()));
            AddCheckRow(g, QStringLiteral("Font.Bold"), font.Bold());
            AddCheckRow(g, QStringLiteral("Font.Italic"), font.Italic());
            AddCheckRow(g, QStringLiteral("Font.Underline"), font.Underline());
            AddRow(g, QStringLiteral("Font.Color"), QString::number(font.Color));
            AddRow(g, QStringLiteral("HAlign"), HAlignName(o.HAlign()),
                   {QStringLiteral("haLeft"), QStringLiteral("haRight"), QStringLiteral("haCenter"), QStringLiteral("haBlock")});
            AddRow(g, QStringLiteral("VAlign"), VAlignName(o.VAlign()),
                   {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")});
            AddRow(g, QStringLiteral("Rotation"), QString::number(o.Rotation()));
            AddRow(g, QStringLiteral("DataSet"), o.DataSetName(), datasets);
            AddRow(g, QStringLiteral("DataField"), o.DataField());
        }
        const TReportFrame frame = o.Frame();
        AddRow(g, QStringLiteral("Frame.Typ"), QString::number(frame.Typ));
        AddRow(g, QStringLiteral("Frame.Width"), RealText(frame.Width));
        AddRow(g, QStringLiteral("Frame.Color"), QString::number(frame.Color));
        AddRow(g, QStringLiteral("Frame.Style"), frame.Style,
               {QStringLiteral("fsSolid"), QStringLiteral("fsDash"), QStringLiteral("fsDot"), QStringLiteral("fsDashDot"),
                QStringLiteral("fsDashDotDot"), QStringLiteral("fsDouble")});
        AddRow(g, QStringLiteral("Color"), QString::number(o.Color()));
        AddCheckRow(g, QStringLiteral("Visible"), o.Visible());
    }
    for (const char* event : {"OnBeforePrint", "OnAfterPrint", "OnAfterData"})
        AddRow(g, QString::fromLatin1(event), o.EventHandler(QString::fromLatin1(event)));
}

// Lists what is stored, including properties that have a typed row as well. Edits here are written
// as plain text, without the parsing and range checks of ApplyValue.
void TPropertyInspector::AddRawRows(TReportObject& object)
{
    for (const auto& p : object.Properties())
        AddRow(FRaw, p.Name, QString(p.Value).replace(QStringLiteral("\r\n"), LineBreakMark));
}

// Letter case is ignored and the typed group is searched first, so a key found in both groups
// gives its typed row. Null if nothing matches or nothing is shown.
QTreeWidgetItem* TPropertyInspector::ItemFor(const QString& key) const
{
    for (auto* group : {FTyped, FRaw})
        if (group)
            for (int i = 0; i < group->childCount(); ++i)
                if (group->child(i)->data(0, KeyRole).toString().compare(key, Qt::CaseInsensitive) == 0)
                    return group->child(i);
    return nullptr;
}

void TPropertyInspector::ItemEdited(QTreeWidgetItem* item, int column)
{
    // Filling rows in Refresh raises the same signal as a user's edit, and only the value column
    // holds something to apply.
    if (FUpdating || column != 1)
        return;
    const QString key = item->data(1, KeyRole).toString();
    if (key.isEmpty())
        return;
    // A tick is turned into report boolean text, so ApplyValue has to deal with one kind of input
    // only.
    if (item->data(1, Qt::CheckStateRole).isValid()) {
        ApplyValue(key, FormatReportBool(item->checkState(1) == Qt::Checked));
        return;
    }
    const QString value = item->text(1);
    if (item->data(1, RawRole).toBool()) {
        // The edit goes to the whole selection, although the row shows the first object's value.
        auto command = TSetPropertiesCommand::Record(DText("dsEditProperty"), FContext.Selection(),
            [&](TReportObject& o) { o.SetProperty(key, QString(value).replace(LineBreakMark, QStringLiteral("\r\n"))); });
        // The undo stack owns a command once it is pushed, hence the release. Without a command
        // nothing is pushed, and the refresh brings the cell back to the stored value.
        if (command)
            FContext.Undo().push(command.release());
        else
            ScheduleRefresh();
        return;
    }
    ApplyValue(key, value);
}

// Records one command for all the objects it edits, so a single undo takes the change back from
// each of them. The lambda chooses by key, and keys without a case of their own reach the last
// branch as ordinary properties.
void TPropertyInspector::ApplyValue(const QString& key, const QString& text)
{
    const auto datasets = FContext.Document().Datasets();
    auto edit = [&](TReportObject& o) {
        // Has no value when the text is not a number; the numeric cases test for that and leave
        // their field alone.
        const auto real = ParseReportReal(text);
        if (key == QLatin1String("Text")) {
            o.SetText(QString(text).replace(LineBreakMark, QStringLiteral("\r\n")));
        } else if (key.startsWith(QLatin1String("Font."))) {
            TReportFont font = o.EffectiveFont();
            // Changes one style bit and keeps the others: style 1 with mask 2 becomes 3 when
            // switched on, and style 3 becomes 1 when switched off. Text that is not a boolean
            // counts as off.
            const auto bit = [&](int mask) {
                font.Style = ParseReportBool(text).value_or(false) ? (font.Style | mask) : (font.Style & ~mask);
            };
            // A blank name is ignored. A size is stored as a negative height rounded to whole
            // pixels: "12.6" gives -int(13.1) = -13, and anything below 1 is ignored.
            if (key == QLatin1String("Font.Name") && !text.trimmed().isEmpty())
                font.Name = text.trimmed();
            else if (key == QLatin1String("Font.Size") && real && *real >= 1)
                font.Height = -int(*real + 0.5);
            else if (key == QLatin1String("Font.Bold"))
                bit(fsBold);
            else if (key == QLatin1String("Font.Italic"))
                bit(fsItalic);
            else if (key == QLatin1String("Font.Underline"))
                bit(fsUnderline);
            else if (key == QLatin1String("Font.Color") && real)
                font.Color = TReportColor(*real);
            o.SetFont(font);
            // The object now carries the complete font, so it must stop inheriting, or the
            // parent's font would still be meant.
            o.SetProperty(QStringLiteral("ParentFont"), QStringLiteral("False"));
        } else if (key.startsWith(QLatin1String("Frame."))) {
            TReportFrame frame = o.Frame();
            // Fractions are cut and bits outside ftAll dropped, so only known sides can be set. A
            // negative width or an empty style leaves the old value.
            if (key == QLatin1String("Frame.Typ") && real)
                frame.Typ = int(*real) & ftAll;
            else if (key == QLatin1String("Frame.Width") && real && *real >= 0)
                frame.Width = *real;
            else if (key == QLatin1String("Frame.Color") && real)
                frame.Color = TReportColor(*real);
            else if (key == QLatin1String("Frame.Style") && !text.isEmpty())
                frame.Style = text;
            o.SetFrame(frame);
        } else if (key == QLatin1String("HAlign")) {
            // Text that matches none of the three names, including a typing error, gives left
            // alignment.
            o.SetHAlign(text == QLatin1String("haRight") ? THAlign::Right
                        : text == QLatin1String("haCenter") ? THAlign::Center
                        : text == QLatin1String("haBlock") ? THAlign::Block : THAlign::Left);
        } else if (key == QLatin1String("VAlign")) {
            o.SetVAlign(text == QLatin1String("vaBottom") ? TVAlign::Bottom
                        : text == QLatin1String("vaCenter") ? TVAlign::Center : TVAlign::Top);
        } else if (key == QLatin1String("Rotation")) {
            if (real)
                o.SetRotation(int(*real));
        } else if (key == QLatin1String("DataSet")) {
            // The row shows DataSetName, but the object stores the component's name too, so it is
            // looked up among the document's datasets. A name not found there is used for both.
            QString component = text;
            for (const auto& d : datasets)
                if (d.DataSetName == text)
                    component = d.DataSet;
            // Both properties go together, so no half of the binding is left behind.
            if (text.isEmpty()) {
                o.RemoveProperty(u"DataSet");
                o.RemoveProperty(u"DataSetName");
            } else {
                o.SetDataSet(component, text);
            }
        } else if (key == QLatin1String("Left") || key == QLatin1String("Top") || key == QLatin1String("Width")
                   || key == QLatin1String("Height")) {
            if (real)
                o.SetRealProperty(key, *real);
        } else if (key == QLatin1String("Name")) {
            // A blank name is ignored and the object keeps the one it has.
            if (!text.trimmed().isEmpty())
                o.SetName(text.trimmed());
        } else if (key.startsWith(QLatin1String("On")) && text.isEmpty()) {
            // Clearing an event row removes the property instead of storing an empty handler name.
            o.RemoveProperty(key);
        } else {
            // Numbers are rewritten in the report's own format. Condition and Filter are
            // expressions, so even a bare number there stays exactly as typed.
            o.SetProperty(key, real && key != QLatin1String("Condition") && key != QLatin1String("Filter")
                                   ? FormatReportReal(*real) : text);
        }
    };
    // Names are unique: a name goes to the first selected object only.
    std::vector<TReportObject*> objects = FContext.Selection();
    if (key == QLatin1String("Name") && objects.size() > 1)
        objects.resize(1);
    auto command = TSetPropertiesCommand::Record(DText("dsEditProperty"), objects, edit);
    // With no command to push, the cell would keep the typed text, say "abc" for Left; the refresh
    // replaces it with the stored value.
    if (command)
        FContext.Undo().push(command.release());
    else
        ScheduleRefresh();
}
