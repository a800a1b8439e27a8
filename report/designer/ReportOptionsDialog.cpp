/*
 * Lets the user edit a report's top-level properties and variables in three tabs, without writing
 * to the report itself: OK and Cancel just close the dialog, and State() is where the edited
 * values are read from. Load copies the report into the widgets once, during construction. State
 * goes the other way: it captures the report afresh and lays the widget contents over that
 * capture. Both depend on OwnKeys, which decides what stays out of the table of remaining
 * properties.
 */
#include "ReportOptionsDialog.h"

#include "DesignerTexts.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shown on their own pages, so not among the other properties.
const QStringList OwnKeys = {QStringLiteral("ReportOptions.Name"), QStringLiteral("ReportOptions.Description.Text"),
                             QStringLiteral("ReportOptions.Author"), QStringLiteral("ScriptLanguage"),
                             QStringLiteral("ScriptText.Text")};

// Ignores case, so a stored "scriptlanguage" counts as an own key too. A key with its own field
// must be listed in OwnKeys: otherwise it would also get a row in the other table, and State,
// which applies those rows after the fields, would let the row override the field.
bool IsOwnKey(const QString& name)
{
    for (const auto& k : OwnKeys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QTableWidget* NewTable(QWidget* parent, const QStringList& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    return table;
}

void AddTableRow(QTableWidget* table, const QString& a, const QString& b)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // The table takes ownership of the items, so removing a row deletes them.
    table->setItem(row, 0, new QTableWidgetItem(a));
    table->setItem(row, 1, new QTableWidgetItem(b));
}

QString Cell(const QTableWidget* table, int row, int column)
{
    // QTableWidget has no item for a cell that was never filled, so null reads as empty text.
    const auto* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

TReportOptionsDialog::TReportOptionsDialog(TReport& report, QWidget* parent) : QDialog(parent), FReport(report)
{
    setWindowTitle(DText("dsgOptionsTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(BuildOptionsPage(), DText("dsgReport"));
    tabs->addTab(BuildVariablesPage(), DText("dsgVariables"));
    tabs->addTab(BuildOtherPage(), DText("dsgOther"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 420);
    // Must come last: it fills the widgets that the three page builders create.
    Load();
}

QWidget* TReportOptionsDialog::BuildOptionsPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    FName = new QLineEdit(page);
    FName->setObjectName(QStringLiteral("reportName"));
    FDescription = new QLineEdit(page);
    FAuthor = new QLineEdit(page);
    FLanguage = new QComboBox(page);
    // Editable so that a stored language outside these four can still be shown; a fixed list would
    // ignore it in setCurrentText.
    FLanguage->setEditable(true);
    FLanguage->addItems({QStringLiteral("PascalScript"), QStringLiteral("C++Script"), QStringLiteral("BasicScript"),
                         QStringLiteral("JScript")});
    form->addRow(DText("dsgReportName"), FName);
    form->addRow(DText("dsgDescription"), FDescription);
    form->addRow(DText("dsgAuthor"), FAuthor);
    form->addRow(DText("dsgScriptLanguage"), FLanguage);
    return page;
}

QWidget* TReportOptionsDialog::BuildVariablesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    FVariables = NewTable(page, {DText("dsgVarName"), DText("dsgVarValue")});
    FVariables->setObjectName(QStringLiteral("variables"));
    layout->addWidget(FVariables);
    auto* add = new QPushButton(DText("dsgAdd"), page);
    auto* remove = new QPushButton(DText("dsgRemove"), page);
    connect(add, &QPushButton::clicked, this, [this] {
        // A new row starts without a name, and State leaves it out until one is typed.
        AddTableRow(FVariables, QString(), QString());
        FVariables->setCurrentCell(FVariables->rowCount() - 1, 0);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current.
        if (FVariables->currentRow() >= 0)
            FVariables->removeRow(FVariables->currentRow());
    });
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

QWidget* TReportOptionsDialog::BuildOtherPage()
{
    // Created without a parent; the tab widget adopts it in addTab.
    FOther = NewTable(nullptr, {DText("dsgProperty"), DText("dsgValue")});
    return FOther;
}

void TReportOptionsDialog::Load()
{
    const auto& root = FReport.Internals().Document.Root();
    // The name comes from the ReportOptions field, not from the root's properties; State fills
    // both.
    FName->setText(FReport.ReportOptions.Name);
    FDescription->setText(root.Property(u"ReportOptions.Description.Text"));
    FAuthor->setText(root.Property(u"ReportOptions.Author"));
    FLanguage->setCurrentText(root.Property(u"ScriptLanguage"));
    for (const auto& v : FReport.Internals().Document.Variables())
        AddTableRow(FVariables, v.Name, v.Value);
    for (const auto& p : root.Properties())
        if (!IsOwnKey(p.Name)) {
            AddTableRow(FOther, p.Name, p.Value);
            // Without ItemIsEditable the key column is read-only, so State can use its text as the
            // property name. Values stay editable.
            FOther->item(FOther->rowCount() - 1, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
}

TSetReportOptionsCommand::TState TReportOptionsDialog::State() const
{
    auto state = TSetReportOptionsCommand::Capture(FReport);
    // A detached object of the root's class collects the edits, so the report stays unchanged.
    // Starting from the captured properties also carries along those the dialog doesn't show, such
    // as the script text.
    TReportObject scratch(FReport.Internals().Document.Root().ClassName());
    SetAllProperties(scratch, state.Properties);
    // Empty texts that were absent stay absent, so an untouched dialog changes nothing.
    auto put = [&](const QString& name, const QString& value) {
        if (value.isEmpty() && !scratch.HasProperty(name))
            return;
        scratch.SetProperty(name, value);
    };
    // Clearing a stored author writes an empty value, while a blank field for an author that was
    // never stored adds nothing.
    put(QStringLiteral("ReportOptions.Name"), FName->text());
    put(QStringLiteral("ReportOptions.Description.Text"), FDescription->text());
    put(QStringLiteral("ReportOptions.Author"), FAuthor->text());
    put(QStringLiteral("ScriptLanguage"), FLanguage->currentText());
    for (int row = 0; row < FOther->rowCount(); ++row)
        scratch.SetProperty(Cell(FOther, row, 0), Cell(FOther, row, 1));
    state.Properties = scratch.Properties();
    state.Name = FName->text();
    state.Variables.clear();
    // The list is rebuilt from the table in row order. A row with a name and no value is kept; one
    // with a value and no name is dropped.
    for (int row = 0; row < FVariables->rowCount(); ++row)
        if (!Cell(FVariables, row, 0).isEmpty())
            state.Variables.append({Cell(FVariables, row, 0), Cell(FVariables, row, 1)});
    return state;
}
