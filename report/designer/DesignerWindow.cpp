/*
 * Builds the designer's main window around one shared context, which holds the document, the
 * current page, the selection and the undo stack. User actions become commands pushed on that
 * stack, and the context's signals then bring page tabs, script text, title and action states back
 * in line. Actions are kept in a map by name, and menus, toolbars and slots fetch them from there,
 * so they must be built before anything else. Functions withheld by the settings stay visible but
 * are kept disabled.
 */
#include "DesignerWindow.h"

#include "DataTree.h"
#include "DesignCommands.h"
#include "DesignSurface.h"
#include "Designer.h"
#include "DesignerTexts.h"
#include "ObjectFactory.h"
#include "ObjectTree.h"
#include "PropertyInspector.h"
#include "Report.h"
#include "ReportImpl.h"
#include "ReportOptionsDialog.h"
#include "ScriptEditor.h"
#include "ViewPainter.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TDesignerWindow::TDesignerWindow(TReport& report, QWidget* parent)
    : QMainWindow(parent), FReport(report), FContext(report), FSaveName(report.FileName)
{
    setObjectName(QStringLiteral("designerWindow"));
    setLayoutDirection(CurrentDesignerSettings().RTLLanguage ? Qt::RightToLeft : Qt::LeftToRight);
    FStore = OpenDesignerStore(FReport.Internals().Document.Root().Property(u"IniFile"));
    // Actions come first: the centre connects to the grid actions, and menus and toolbars look
    // actions up by name. A lookup made too early would give a null pointer.
    BuildActions();
    BuildCentre();
    BuildDocks();
    BuildMenus();
    BuildToolBars();
    // The first call creates the status bar; the result is not needed.
    statusBar();
    connect(&FContext, &TDesignContext::Changed, this, [this] { RebuildPageTabs(); UpdateTitle(); EnableActions(); });
    connect(&FContext, &TDesignContext::PageChanged, this, &TDesignerWindow::RebuildPageTabs);
    connect(&FContext, &TDesignContext::SelectionChanged, this, &TDesignerWindow::EnableActions);
    connect(&FContext.Undo(), &QUndoStack::cleanChanged, this, &TDesignerWindow::UpdateTitle);
    // The signals above report later changes only, so the first state is set by hand.
    RebuildPageTabs();
    UpdateTitle();
    EnableActions();
    LoadSettings();
}

TDesignerWindow::~TDesignerWindow() = default;

// Follows the undo stack, not a flag: undoing back to the clean point makes the report unmodified
// again. The cast is there just to reach Undo() from a const method; isClean() changes nothing.
bool TDesignerWindow::Modified() const
{
    return !const_cast<TDesignContext&>(FContext).Undo().isClean();
}

// `text` is a name for DText, not the caption itself. `name` serves as both object name and map
// key, so it must be unique: a second action with the same name would replace the first in the
// map.
QAction* TDesignerWindow::AddAction(const QString& name, const char* text, const QKeySequence& shortcut)
{
    auto* action = new QAction(DText(text), this);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    FActions.insert(name, action);
    return action;
}

void TDesignerWindow::BuildActions()
{
    using R = QString;
    const auto& s = CurrentDesignerSettings();
    connect(AddAction(R("actNew"), "dsgNew", QKeySequence::New), &QAction::triggered, this, &TDesignerWindow::NewReport);
    connect(AddAction(R("actOpen"), "dsgOpen", QKeySequence::Open), &QAction::triggered, this, &TDesignerWindow::OpenReport);
    connect(AddAction(R("actSave"), "dsgSave", QKeySequence::Save), &QAction::triggered, this, &TDesignerWindow::Save);
    connect(AddAction(R("actSaveAs"), "dsgSaveAs", QKeySequence::SaveAs), &QAction::triggered, this, &TDesignerWindow::SaveAs);
    connect(AddAction(R("actPreview"), "dsgPreview", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered, this,
            &TDesignerWindow::Preview);
    connect(AddAction(R("actClose"), "dsgClose"), &QAction::triggered, this, &QWidget::close);
    // The stack makes these two itself, so that it can enable them and add the command's text to
    // the caption. They bypass AddAction and therefore need their name, shortcut and map entry set
    // here.
    auto* undo = FContext.Undo().createUndoAction(this, DText("dsgUndo"));
    undo->setObjectName(R("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    FActions.insert(R("actUndo"), undo);
    auto* redo = FContext.Undo().createRedoAction(this, DText("dsgRedo"));
    redo->setObjectName(R("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    FActions.insert(R("actRedo"), redo);
    connect(AddAction(R("actDelete"), "dsgDelete", QKeySequence::Delete), &QAction::triggered, this,
            &TDesignerWindow::DeleteSelection);
    connect(AddAction(R("actSelectAll"), "dsgSelectAll", QKeySequence::SelectAll), &QAction::triggered, this, [this] {
        // Gathers views lying directly on the page and views inside its bands, but not the bands.
        // A page with one loose line and a band of two memos selects three objects; without a page
        // the selection is emptied.
        std::vector<TReportObject*> all;
        if (auto* page = FContext.CurrentPage())
            for (auto* child : page->Objects())
                for (auto* v : child->IsBand() ? child->Objects() : std::vector{child})
                    if (v->IsView())
                        all.push_back(v);
        FContext.Select(all);
    });
    // An action group is exclusive by default, so checking one tool unchecks the previous one.
    FToolGroup = new QActionGroup(this);
    auto* select = AddAction(R("actSelectTool"), "dsgSelectTool");
    select->setCheckable(true);
    select->setChecked(true);
    FToolGroup->addAction(select);
    connect(select, &QAction::triggered, this, [this] { StartInsert(QString()); });
    for (const auto& kind : ViewKinds()) {
        auto* action = AddAction(R("actInsert_") + QLatin1String(kind.ClassName), kind.TextName);
        action->setCheckable(true);
        FToolGroup->addAction(action);
        // A copy for the lambda, which runs long after the loop variable is gone.
        const QString cls = QString::fromLatin1(kind.ClassName);
        connect(action, &QAction::triggered, this, [this, cls] { StartInsert(cls); });
    }
    for (const auto& kind : BandKinds()) {
        const QString cls = QString::fromLatin1(kind.ClassName);
        connect(AddAction(R("actBand_") + cls, kind.TextName), &QAction::triggered, this, [this, cls] { InsertBand(cls); });
    }
    connect(AddAction(R("actNewPage"), "dsgNewPage"), &QAction::triggered, this, &TDesignerWindow::AddPage);
    connect(AddAction(R("actDeletePage"), "dsgDeletePage"), &QAction::triggered, this, &TDesignerWindow::DeletePage);
    connect(AddAction(R("actPageLeft"), "dsgPageLeft"), &QAction::triggered, this, [this] { MovePage(-1); });
    connect(AddAction(R("actPageRight"), "dsgPageRight"), &QAction::triggered, this, [this] { MovePage(1); });
    connect(AddAction(R("actOptions"), "dsgOptions"), &QAction::triggered, this, &TDesignerWindow::EditOptions);
    connect(AddAction(R("actCompile"), "dsgCompile", QKeySequence(Qt::CTRL | Qt::Key_F9)), &QAction::triggered, this,
            &TDesignerWindow::CompileScript);
    auto* grid = AddAction(R("actShowGrid"), "dsgShowGrid");
    grid->setCheckable(true);
    auto* snap = AddAction(R("actSnapToGrid"), "dsgSnapToGrid");
    snap->setCheckable(true);
    // Withheld functions stay visible but cannot be used.
    namespace D = TDesignerRestriction;
    const std::pair<const char*, QString> restricted[] = {
        {"actNew", D::drDontCreateReport}, {"actOpen", D::drDontLoadReport}, {"actSave", D::drDontSaveReport},
        {"actSaveAs", D::drDontSaveReport}, {"actPreview", D::drDontPreviewReport},
        {"actNewPage", D::drDontCreatePage}, {"actDeletePage", D::drDontDeletePage},
        {"actOptions", D::drDontChangeReportOptions}, {"actCompile", D::drDontEditScript}};
    // Marked with a property rather than just disabled, because EnableActions runs again and again
    // and would otherwise switch some of these back on.
    for (const auto& [name, function] : restricted)
        if (s.Restricted(function))
            FActions.value(QString::fromLatin1(name))->setProperty("restricted", true);
}

void TDesignerWindow::BuildMenus()
{
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // An empty name stands for a separator.
            if (!*name)
                menu->addSeparator();
            else
                menu->addAction(FActions.value(QString::fromLatin1(name)));
        }
    };
    add(menuBar()->addMenu(DText("dsgFileMenu")), {"actNew", "actOpen", "actSave", "actSaveAs", "", "actPreview", "", "actClose"});
    add(menuBar()->addMenu(DText("dsgEditMenu")), {"actUndo", "actRedo", "", "actDelete", "actSelectAll"});
    auto* insert = menuBar()->addMenu(DText("dsgInsertMenu"));
    for (const auto& kind : ViewKinds())
        insert->addAction(FActions.value(QStringLiteral("actInsert_") + QLatin1String(kind.ClassName)));
    auto* bands = menuBar()->addMenu(DText("dsgBandMenu"));
    for (const auto& kind : BandKinds())
        bands->addAction(FActions.value(QStringLiteral("actBand_") + QLatin1String(kind.ClassName)));
    add(menuBar()->addMenu(DText("dsgPageMenu")), {"actNewPage", "actDeletePage", "", "actPageLeft", "actPageRight"});
    add(menuBar()->addMenu(DText("dsgReportMenu")), {"actOptions", "actCompile"});
    add(menuBar()->addMenu(DText("dsgViewMenu")), {"actShowGrid", "actSnapToGrid"});
}

void TDesignerWindow::BuildToolBars()
{
    // The menu caption is reused without its mnemonic mark: "&Inserisci" becomes "Inserisci".
    auto* file = addToolBar(DText("dsgFileMenu").remove(QLatin1Char('&')));
    // Qt's saveState and restoreState recognise toolbars and docks by object name, so these names
    // should stay stable.
    file->setObjectName(QStringLiteral("fileToolBar"));
    for (const char* name : {"actNew", "actOpen", "actSave", "actPreview", "actUndo", "actRedo", "actDelete"})
        file->addAction(FActions.value(QString::fromLatin1(name)));
    auto* tools = addToolBar(DText("dsgInsertMenu").remove(QLatin1Char('&')));
    tools->setObjectName(QStringLiteral("insertToolBar"));
    tools->addAction(FActions.value(QStringLiteral("actSelectTool")));
    for (const auto& kind : ViewKinds())
        tools->addAction(FActions.value(QStringLiteral("actInsert_") + QLatin1String(kind.ClassName)));
}

void TDesignerWindow::BuildCentre()
{
    FTabs = new QTabWidget(this);
    auto* designPage = new QWidget(FTabs);
    auto* layout = new QVBoxLayout(designPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FPageTabs = new QTabBar(designPage);
    FPageTabs->setObjectName(QStringLiteral("pageTabs"));
    FPageTabs->setShape(QTabBar::RoundedSouth);
    // Created without a parent; the scroll area takes ownership in setWidget.
    FSurface = new TDesignSurface(FContext);
    FScroll = new QScrollArea(designPage);
    FScroll->setWidget(FSurface);
    FScroll->setWidgetResizable(true);
    FScroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(FScroll, 1);
    layout->addWidget(FPageTabs);
    FTabs->addTab(designPage, DText("dsgDesignTab"));
    FScript = new TScriptEditor(FTabs);
    FScript->Editor()->setUndoRedoEnabled(false); // one history: the designer's
    // Filled before TextEdited is connected, so loading the text does not count as an edit.
    FScript->SetText(FContext.Document().ScriptText());
    FScript->Editor()->setReadOnly(CurrentDesignerSettings().Restricted(TDesignerRestriction::drDontEditScript));
    FTabs->addTab(FScript, DText("dsgScriptTab"));
    setCentralWidget(FTabs);
    connect(FScript, &TScriptEditor::TextEdited, this, &TDesignerWindow::ScriptEdited);
    // Undo and redo change the script in the document, and this brings the editor back in step.
    // ScriptEdited pushes nothing when both texts are equal, which keeps the two connections from
    // feeding each other.
    connect(&FContext, &TDesignContext::Changed, this, [this] { FScript->SetText(FContext.Document().ScriptText()); });
    connect(FPageTabs, &QTabBar::currentChanged, this, [this](int index) {
        // Adding or removing tabs also emits currentChanged, with -1 once none is left. The flag
        // keeps such changes from being taken for the user choosing a page.
        if (!FRebuildingTabs && index >= 0)
            FContext.SetCurrentPage(index);
    });
    // setChecked does not emit triggered, so this resets the tool button without running
    // StartInsert again.
    connect(FSurface, &TDesignSurface::InsertDone, this, [this] { FActions.value(QStringLiteral("actSelectTool"))->setChecked(true); });
    connect(FSurface, &TDesignSurface::ContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(FActions.value(QStringLiteral("actDelete")));
        menu.exec(at);
    });
    // Connected to toggled rather than triggered, so a change made by setChecked reaches the
    // surface as well.
    connect(FActions.value(QStringLiteral("actShowGrid")), &QAction::toggled, FSurface, &TDesignSurface::SetShowGrid);
    connect(FActions.value(QStringLiteral("actSnapToGrid")), &QAction::toggled, FSurface, &TDesignSurface::SetSnapToGrid);
}

void TDesignerWindow::BuildDocks()
{
    auto dock = [this](const char* title, QWidget* widget, Qt::DockWidgetArea area, const char* name) {
        auto* d = new QDockWidget(DText(title), this);
        d->setObjectName(QString::fromLatin1(name));
        d->setWidget(widget);
        addDockWidget(area, d);
        return d;
    };
    // The three panels start without a parent; each dock adopts its own in setWidget.
    FObjectTree = new TObjectTree(FContext);
    FInspector = new TPropertyInspector(FContext);
    FDataTree = new TDataTree(FContext);
    dock("dsgObjectTree", FObjectTree, Qt::LeftDockWidgetArea, "treeDock");
    dock("dsgDataTree", FDataTree, Qt::LeftDockWidgetArea, "dataDock");
    dock("dsgInspector", FInspector, Qt::RightDockWidgetArea, "inspectorDock");
}

// Recomputes what can be used now from selection, page count and current page. It must run after
// any of these change, and a restricted action has to end up disabled whatever they say.
void TDesignerWindow::EnableActions()
{
    for (auto* action : std::as_const(FActions))
        if (action->property("restricted").toBool())
            action->setEnabled(false);
    // One view or band in the selection is enough; a selected page alone does not enable deletion.
    bool deletable = false;
    for (auto* o : FContext.Selection())
        deletable = deletable || o->IsView() || o->IsBand();
    FActions.value(QStringLiteral("actDelete"))->setEnabled(deletable);
    const int pages = int(FContext.DesignPages().size());
    const bool hasPage = FContext.CurrentPage() != nullptr;
    // Use this for actions that may carry the restricted mark, since a plain setEnabled(true)
    // would override it. With three pages and the last one current, index 2, moving left is
    // enabled and moving right is not, as 2 < 2 fails.
    auto set = [this](const char* name, bool enabled) {
        auto* action = FActions.value(QString::fromLatin1(name));
        action->setEnabled(enabled && !action->property("restricted").toBool());
    };
    set("actDeletePage", pages > 1);
    set("actPageLeft", FContext.CurrentPageIndex() > 0);
    set("actPageRight", FContext.CurrentPageIndex() < pages - 1);
    for (const auto& kind : BandKinds())
        FActions.value(QStringLiteral("actBand_") + QLatin1String(kind.ClassName))->setEnabled(hasPage);
}

// Adjusts the existing tabs instead of clearing them: with four tabs and three pages the last tab
// goes and the other three are relabelled. Pages without a name get the generic caption.
void TDesignerWindow::RebuildPageTabs()
{
    FRebuildingTabs = true;
    const auto pages = FContext.DesignPages();
    while (FPageTabs->count() > int(pages.size()))
        FPageTabs->removeTab(FPageTabs->count() - 1);
    for (int i = 0; i < int(pages.size()); ++i) {
        const QString name = pages[size_t(i)]->Name().isEmpty() ? DText("dsgPageCaption") : pages[size_t(i)]->Name();
        if (i < FPageTabs->count())
            FPageTabs->setTabText(i, name);
        else
            FPageTabs->addTab(name);
    }
    // Still under the flag: the context already knows this page, so the change must not be sent
    // back to it.
    FPageTabs->setCurrentIndex(FContext.CurrentPageIndex());
    FRebuildingTabs = false;
    EnableActions();
}

// --- edits

void TDesignerWindow::StartInsert(const QString& className)
{
    // Drops the hook of an earlier picture, which would otherwise run on the next view placed,
    // whatever its class.
    FSurface->PrepareInserted = nullptr;
    if (className == QLatin1String("TfrxPictureView")) {
        QFileDialog dialog(this, DText("dsgPictureDialog"), FLastFolder, DText("dsgPictureFilter"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            // The click has already checked the picture tool, so cancelling must put back both the
            // button and the surface's insert class.
            FActions.value(QStringLiteral("actSelectTool"))->setChecked(true);
            FSurface->SetInsertClass(QString());
            return;
        }
        const QString file = dialog.selectedFiles().front();
        QFile f(file);
        // A file that cannot be opened gives empty bytes, and these decode to a null image, so
        // unreadable and non-image files share the one error below.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (QImage::fromData(bytes).isNull()) {
            ShowDesignerError(this, DText("dsgPictureError").arg(file));
            FActions.value(QStringLiteral("actSelectTool"))->setChecked(true);
            FSurface->SetInsertClass(QString());
            return;
        }
        const QString data = EncodePicturePropData(bytes);
        // The encoded image is captured by value, so placing the view later does not depend on the
        // file still being there.
        FSurface->PrepareInserted = [data](TReportObject& picture) {
            picture.SetProperty(QStringLiteral("Picture.PropData"), data);
        };
    }
    FSurface->SetInsertClass(className);
    // Keys such as the arrows must reach the surface, not the widget that started the insertion.
    FSurface->setFocus();
}

void TDesignerWindow::InsertBand(const QString& className)
{
    auto* page = FContext.CurrentPage();
    if (!page)
        return;
    // ChildCount() as the position appends the band after the page's present children.
    auto* command = new TInsertObjectCommand(DText("dsgInsert"), page, page->ChildCount(),
                                             NewBand(FContext.Document(), *page, className));
    // The stack takes ownership and runs the command's redo at once, so the band is in the page
    // before it is selected.
    FContext.Undo().push(command);
    FContext.SelectOne(command->Object());
}

void TDesignerWindow::DeleteSelection()
{
    std::vector<TReportObject*> doomed;
    // An object whose parent is also selected is skipped, since it goes with the parent. A
    // selected band with its two selected memos gives one deletion, not three.
    for (auto* o : FContext.Selection())
        if ((o->IsView() || o->IsBand()) && !FContext.IsSelected(o->Parent()))
            doomed.push_back(o);
    if (doomed.empty())
        return;
    // Cleared before the push, so that the selection does not point at objects taken out of the
    // document. The doomed list is already filled by then.
    FContext.Select({});
    auto* command = new QUndoCommand(DText("dsgDelete"));
    // Each command attaches itself to the parent command, which owns it. The whole deletion is
    // then a single undo step, undone in reverse order.
    for (auto* o : doomed)
        new TDeleteObjectCommand(o, command);
    FContext.Undo().push(command);
}

void TDesignerWindow::AddPage()
{
    auto& root = FContext.Document().Root();
    FContext.Undo().push(new TInsertObjectCommand(DText("dsgNewPage"), &root, root.ChildCount(),
                                                  NewPage(FContext.Document(), CurrentDesignerSettings())));
    // Counted after the push, when the new page is already last: two pages become three, and index
    // 2 is made current.
    FContext.SetCurrentPage(int(FContext.DesignPages().size()) - 1);
}

void TDesignerWindow::DeletePage()
{
    auto* page = FContext.CurrentPage();
    // Checked here too, so that a report keeps at least one design page however this is called.
    if (!page || FContext.DesignPages().size() < 2)
        return;
    FContext.Select({});
    auto* command = new QUndoCommand(DText("dsgDeletePage"));
    new TDeleteObjectCommand(page, command);
    FContext.Undo().push(command);
}

void TDesignerWindow::MovePage(int step)
{
    const auto pages = FContext.DesignPages();
    const int index = FContext.CurrentPageIndex();
    const int target = index + step;
    if (target < 0 || target >= int(pages.size()))
        return;
    auto& root = FContext.Document().Root();
    // Positions among the design pages are not child positions, because the root may hold other
    // children. If one such child comes first, pages 0 and 1 are children 1 and 2, and the move
    // command needs the latter numbers.
    const int from = root.IndexOfChild(pages[size_t(index)]);
    const int to = root.IndexOfChild(pages[size_t(target)]);
    FContext.Undo().push(new TMoveChildCommand(DText(step < 0 ? "dsgPageLeft" : "dsgPageRight"), &root, from, to));
    // Keeps the moved page current at its new position.
    FContext.SetCurrentPage(target);
}

void TDesignerWindow::EditOptions()
{
    TReportOptionsDialog dialog(FReport, this);
    dialog.setObjectName(QStringLiteral("optionsDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Captured after the dialog is accepted but before anything is applied, so undo returns to the
    // state just before the command.
    auto before = TSetReportOptionsCommand::Capture(FReport);
    auto after = dialog.State();
    // Accepting without a change adds no undo step and leaves the report unmodified.
    if (after.Properties == before.Properties && after.Variables == before.Variables && after.Name == before.Name)
        return;
    FContext.Undo().push(new TSetReportOptionsCommand(FReport, std::move(before), std::move(after)));
}

// The document still holds the old text at this point and the editor the new one; the command
// carries both, so the edit can be undone from the designer's common history.
void TDesignerWindow::ScriptEdited()
{
    const QString before = FContext.Document().ScriptText();
    const QString after = FScript->Text();
    if (before != after)
        FContext.Undo().push(new TSetScriptCommand(FContext.Document(), before, after));
}

bool TDesignerWindow::CompileScript()
{
    // Brings the script tab forward, so the messages are in view even when the command came from
    // the page view.
    FTabs->setCurrentWidget(FScript);
    const bool ok = FReport.PrepareScript();
    // On success the error list is replaced by one confirming line, and `ok` tells the editor
    // which kind it is showing.
    FScript->ShowMessages(ok ? QStringList{DText("dsgCompileOk")} : FReport.Errors(), ok);
    return ok;
}
