#pragma once
// The preview window: prepared pages one below the other, zoom, find, and
// the buttons the report's options ask for.

#include "PageRenderer.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFlags>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolBar;
class QAction;

enum TPreviewButton {
    pbPrint = 0x1,
    pbLoad = 0x2,
    pbSave = 0x4,
    pbExport = 0x8,
    pbZoom = 0x10,
    pbFind = 0x20,
    pbOutline = 0x40,
    pbPageSetup = 0x80,
    pbTools = 0x100,
    pbEdit = 0x200,
    pbNavigator = 0x400,
    pbExportQuick = 0x800,
    pbNoClose = 0x1000,
};
Q_DECLARE_FLAGS(TPreviewButtons, TPreviewButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPreviewButtons)

struct TPreviewOptions {
    // Supported: pbZoom, pbFind, pbNavigator, pbPrint and pbExport (these two
    // call the handlers below); the others are ignored.
    TPreviewButtons Buttons = TPreviewButtons(pbPrint | pbExport | pbZoom | pbFind | pbNavigator);
    double Zoom = 1.0; // 1.0 = 100 %
    QString Title;     // window title; empty: the engine's "Preview"
    std::function<void()> OnPrint;
    std::function<void()> OnExport;
};

// The scrolling page view. Paints only the pages in sight.
class TPreviewArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    TPreviewArea(const TPreparedReport& report, QWidget* parent = nullptr);

    static constexpr double MinZoom = 0.1, MaxZoom = 8.0;
    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void ZoomToPageWidth();
    void ZoomToWholePage();

    int CurrentPage() const; // the page at the top third of the view
    void GoToPage(int page);
    // Marks an item (or nothing, with an invalid position) and scrolls it into view.
    void Highlight(TTextPosition position);
    TTextPosition Highlighted() const { return FHighlight; }
    // Where a page lies in the viewport right now.
    QRect PageRect(int page) const;
    double PixelsPerUnit() const;

signals:
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Relayout(double keepFraction = -1);
    QSize PageSize(int page) const;

    const TPreparedReport& FReport;
    TPageRenderer FRenderer;
    double FZoom = 1.0;
    std::vector<int> FTops; // page tops in content pixels
    int FContentWidth = 0, FContentHeight = 0;
    TTextPosition FHighlight;
};

class TPreviewWindow : public QDialog {
    Q_OBJECT
public:
    TPreviewWindow(const TPreparedReport& report, const TPreviewOptions& options, QWidget* parent = nullptr);

    TPreviewArea* Area() const { return FArea; }
    // Finds the text from the current match on (from the current page when
    // the text changed); answers whether something was found.
    bool Find(const QString& text);
    bool FindNext();

private:
    void UpdateStatus();

    const TPreparedReport& FReport;
    TPreviewOptions FOptions;
    TPreviewArea* FArea;
    QLineEdit* FFindText = nullptr;
    QLabel* FStatus;
    QString FLastFind;
};

// Shows the modal preview; answers when the window is closed.
void ShowPreview(const TPreparedReport& report, const TPreviewOptions& options, QWidget* parent = nullptr);
