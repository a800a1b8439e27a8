#pragma once
// Thin controls: buttons and radio buttons that report their sender, a plain
// text box with Text, labels (one renders a small subset of HTML).

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
signals:
    void OnClick(QObject* Sender);
};

// Fires OnClick when it becomes the selected button of its group, by the user
// or from code; clicking the selected one again fires nothing. Of the buttons
// of one group only the selected one is a tab stop.
class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
signals:
    void OnClick(QObject* Sender);

protected:
    bool event(QEvent* e) override;

private:
    void UpdateTabStops();
};

class TTextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTextEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
};

// With AutoSize on (the default) the label takes the width of its text, keeping
// its left and top, whatever font the platform substitutes.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
public:
    explicit TLabel(QWidget* parent = nullptr);
    bool AutoSize() const { return FAutoSize; }
    void setAutoSize(bool value);
    void SetCaption(const QString& value);

protected:
    bool event(QEvent* e) override;

private:
    void AdjustBounds();
    bool FAutoSize = true;
};

// Rich text with links that open in the system's browser.
class THtmlLabel : public QLabel {
    Q_OBJECT
public:
    explicit THtmlLabel(QWidget* parent = nullptr);
};
