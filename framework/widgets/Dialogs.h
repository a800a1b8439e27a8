#pragma once
// The open-file dialog as a component: settings first, then Execute.

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    enum TOpenOption {
        ofHideReadOnly = 0x1,
        ofPathMustExist = 0x2,
        ofFileMustExist = 0x4,
        ofEnableSizing = 0x8,
    };

    explicit TOpenDialog(QObject* owner = nullptr);

    // "Description (*.ext)|*.ext|..." pairs.
    QString Filter;
    int Options = ofHideReadOnly | ofEnableSizing;
    QString Title;
    QString FileName; // the chosen file's full path after Execute

    // The filter in Qt's form: one "Description (*.ext)" entry per pair.
    QStringList NameFilters() const;
    // Shows the dialog modally over the active window; true when a file was chosen.
    bool Execute();
};
