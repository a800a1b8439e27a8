#pragma once
// The report's variables and options: its name, description, author and
// script language, the variable list, and every other report-level property
// as stored. Accepting gives one undo step.

#include "DesignCommands.h"

#include <QDialog>

class QLineEdit;
class QComboBox;
class QTableWidget;
class TReport;

class TReportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TReportOptionsDialog(TReport& report, QWidget* parent = nullptr);

    // What the dialog holds now, to compare with the report's state.
    TSetReportOptionsCommand::TState State() const;

    QLineEdit* NameEdit() const { return FName; }
    QTableWidget* Variables() const { return FVariables; }

private:
    QWidget* BuildOptionsPage();
    QWidget* BuildVariablesPage();
    QWidget* BuildOtherPage();
    void Load();

    TReport& FReport;
    QLineEdit* FName = nullptr;
    QLineEdit* FDescription = nullptr;
    QLineEdit* FAuthor = nullptr;
    QComboBox* FLanguage = nullptr;
    QTableWidget* FVariables = nullptr;
    QTableWidget* FOther = nullptr;
};
