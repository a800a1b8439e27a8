#pragma once
// Base of the program's windows. The form description (a .ui file) builds the
// window in the constructor; OnCreate fires once the whole constructor has run
// (AfterConstruction) and OnDestroy before the destructor (BeforeDestruction),
// both guarded like every event handler. OnConstrainedResize answers the
// limits of the outer window size, frame included.

#include <QList>
#include <QSize>
#include <QWidget>

class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool CenterOnScreen READ CenterOnScreen WRITE setCenterOnScreen)

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    virtual void AfterConstruction();
    virtual void BeforeDestruction();
    // BeforeDestruction, then delete.
    static void Free(TForm* form);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& value) { setWindowTitle(value); }

    bool CenterOnScreen() const { return FCenterOnScreen; }
    void setCenterOnScreen(bool value) { FCenterOnScreen = value; }

    // Asks OnConstrainedResize for the limits and applies them to the client
    // area. The frame is measured once the window is shown; before that (and
    // on platforms without decorations) it counts as zero.
    void UpdateConstraints();
    QSize FrameSize() const;

    // Keeps the control's right edge at its present distance from the right
    // edge of the client area as the window is resized.
    void AnchorRight(QWidget* control);
    // The form description gives point sizes meant at 96 dpi; the window is
    // laid out in pixels, so its fonts are fixed as the matching pixel sizes.
    void UsePixelFonts();

signals:
    void OnCreate(QObject* Sender);
    void OnDestroy(QObject* Sender);
    void OnConstrainedResize(QObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct TAnchor {
        QWidget* Control;
        int RightMargin;
    };
    QList<TAnchor> FAnchors;
    bool FCenterOnScreen = false;
    bool FCentered = false;
    bool FDestroying = false;
    bool FInConstraints = false;
};
