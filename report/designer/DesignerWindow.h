/*
 * Declares the window that joins one report to the tools that edit it. The window keeps the report
 * by reference and works on it in place, so the report has to outlive the window. FContext carries
 * the document, the selection and the undo stack, and FStore keeps the settings between sessions.
 * Opening, starting a new report and closing first ask about unsaved changes, and a refusal there
 * stops the operation.
 */
#pragma once
// The designer's main window: the page surface with page tabs, the script
// tab, and docks for the object tree, the property inspector and the data.

#include "DesignContext.h"
#include "DesignerStore.h"

#include <QHash>
#include <QMainWindow>

#include <memory>

class QAction;
class QActionGroup;
class QScrollArea;
class QTabBar;
class QTabWidget;
class TDataTree;
class TDesignSurface;
class TObjectTree;
class TPropertyInspector;
class TReport;
class TScriptEditor;

class TDesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TDesignerWindow(TReport& report, QWidget* parent = nullptr);
    ~TDesignerWindow() override;

    TDesignContext& Context() { return FContext; }
    TDesignSurface* Surface() const { return FSurface; }
    TPropertyInspector* Inspector() const { return FInspector; }
    TObjectTree* ObjectTree() const { return FObjectTree; }
    TDataTree* DataTree() const { return FDataTree; }
    TScriptEditor* ScriptEditor() const { return FScript; }
    QTabWidget* Tabs() const { return FTabs; }
    QTabBar* PageTabs() const { return FPageTabs; }
    // Null for a name that was never added, so a caller has to know the name or test the result.
    QAction* Action(const QString& name) const { return FActions.value(name); }

    bool Saved() const { return FSaved; }       // saved to a file at least once
    bool Modified() const;
    const QString& SaveName() const { return FSaveName; }

    // The file operations, as their actions run them. False when cancelled or failed.
    bool Save();
    bool SaveAs();
    bool NewReport();
    bool OpenReport();
    void Preview();
    bool CompileScript();

signals:
    // Emitted once a close has been accepted and the settings are written; a cancelled close does
    // not emit it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddAction(const QString& name, const char* text, const QKeySequence& shortcut = {});
    void BuildActions();
    void BuildMenus();
    void BuildToolBars();
    void BuildCentre();
    void BuildDocks();
    void EnableActions();
    void UpdateTitle();
    void RebuildPageTabs();
    void LoadSettings();
    void SaveSettings();

    bool AskToSave();                 // false: the user cancelled
    bool SaveTo(const QString& fileName);
    void ReplaceContent(class TReportDocument& loaded);
    void InsertBand(const QString& className);
    void StartInsert(const QString& className);
    void DeleteSelection();
    void AddPage();
    void DeletePage();
    void MovePage(int step);
    void EditOptions();
    void ScriptEdited();

    TReport& FReport;
    TDesignContext FContext;
    std::unique_ptr<TDesignerStore> FStore;
    TDesignSurface* FSurface = nullptr;
    QScrollArea* FScroll = nullptr;
    QTabBar* FPageTabs = nullptr;
    QTabWidget* FTabs = nullptr;
    TScriptEditor* FScript = nullptr;
    TPropertyInspector* FInspector = nullptr;
    TObjectTree* FObjectTree = nullptr;
    TDataTree* FDataTree = nullptr;
    QActionGroup* FToolGroup = nullptr;
    QHash<QString, QAction*> FActions;
    // Empty while the report has no file: Save then turns to SaveAs, and the title shows the
    // report's own name.
    QString FSaveName;
    QString FLastFolder;
    // Set by a successful SaveTo; opening a file does not set it.
    bool FSaved = false;
    bool FRebuildingTabs = false;
};
