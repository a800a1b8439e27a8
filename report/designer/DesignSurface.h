#pragma once
// The page being designed: its bands as strips with captions and its views,
// drawn roughly. Click to select (Shift adds), drag to move, drag a handle to
// resize, arrows move and Shift+arrows resize; in insert mode a click on a
// band places a new view there. Dataset fields dropped on a band become memos.

#include "ReportObject.h"

#include <QHash>
#include <QPointF>
#include <QWidget>

#include <functional>

class TDesignContext;

inline constexpr char FieldMimeType[] = "application/x-quarnel-field";

class TDesignSurface : public QWidget {
    Q_OBJECT
public:
    explicit TDesignSurface(TDesignContext& context, QWidget* parent = nullptr);

    // The view class that the next click places; empty for selection.
    void SetInsertClass(const QString& className);
    const QString& InsertClass() const { return FInsertClass; }

    void SetShowGrid(bool show);
    void SetSnapToGrid(bool snap) { FSnap = snap; }
    bool ShowGrid() const { return FShowGrid; }
    bool SnapToGrid() const { return FSnap; }
    double GridSize() const { return FGrid; }
    void SetGridSize(double units);

    // Mapping between widget pixels and page units, for tests and drops.
    QPointF ToPage(const QPointF& widgetPos) const;
    QPoint ToWidget(const QPointF& pagePos) const;
    // Where an object stands on the page, in units.
    QRectF PageRectOf(const TReportObject& object) const;
    // The topmost object under a page point: a view, else a band; null for none.
    TReportObject* ObjectAt(const QPointF& pagePos) const;

    QSize sizeHint() const override;

    // Runs on the next inserted view before it goes in (a picture's image).
    std::function<void(TReportObject&)> PrepareInserted;

signals:
    void InsertDone();                  // the insert mode ended with a placed view
    void ContextMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class TMode { None, Move, Resize, Rubber };

    void UpdateSize();
    QPointF ContentOrigin() const;           // top-left of the printable area, units
    QRectF CaptionRect(const TReportObject& band) const;
    TReportObject* BandAt(const QPointF& pagePos) const;
    int HandleAt(const QPointF& widgetPos) const;
    std::vector<QRectF> HandleRects(const QRectF& widgetRect) const;
    QRectF WidgetRectOf(const TReportObject& object) const;
    double Snap(double value) const;
    // Selected objects whose parent is not also selected: those that move.
    std::vector<TReportObject*> MovingSelection() const;

    void InsertAt(const QPointF& pagePos);
    void DragTo(const QPointF& pagePos);
    void ResizeTo(const QPointF& pagePos);
    void FinishRubber();
    void Nudge(double dx, double dy, bool resize);

    void PaintPage(QPainter& painter);
    void PaintBand(QPainter& painter, const TReportObject& band);
    void PaintSelection(QPainter& painter);

    TDesignContext& FContext;
    QString FInsertClass;
    bool FShowGrid = true;
    bool FSnap = true;
    double FGrid = 0.25 * 37.7953;
    double FZoom = 1.0;
    int FMarginPx = 24;

    TMode FMode = TMode::None;
    QPointF FPressPage;
    QPointF FRubberEnd;
    int FHandle = -1;
    int FDragKey = 100;
    QHash<TReportObject*, QRectF> FStartRects; // own Left/Top/Width/Height at press
};
