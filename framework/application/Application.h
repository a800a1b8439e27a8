#pragma once
// The application object. Every exception that leaves an event handler ends
// in notify(), which shows it and lets the event loop go on; the forms fire
// OnCreate and OnDestroy inside the same guard. All error boxes go through
// MessageHook when it is set (tests record the messages there).

#include "Exception.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "Form.h"

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    void Initialize();
    // On Linux the window itself owns its task-bar entry in any case; kept for
    // the entry point's sake.
    bool MainFormOnTaskBar = false;
    // Title of the error boxes; the display name of the application when empty.
    static QString Title;

    // Constructs the form, stores it in ref, fires its OnCreate and makes the
    // first form so created the main form. A failing constructor leaves ref null.
    template <class T>
    void CreateForm(T*& ref) {
        ref = nullptr;
        T* form = new T(nullptr);
        ref = form;
        AddForm(form);
        form->AfterConstruction();
    }
    TForm* MainForm() const { return FMainForm; }
    // Fires OnDestroy of the form, then destroys it.
    void FreeForm(TForm* form);

    // Shows the main form and runs the event loop until it closes; then the
    // forms are destroyed.
    void Run();

    // The error box with the exception's message.
    static void ShowException(const Exception& e);
    // Inside a catch block: shows the exception being handled. One that is not
    // of the Exception hierarchy is shown with its own text, or an empty one.
    static void HandleException();
    static void ShowMessageText(const QString& message);

    // Title, message. When set, replaces the real message box.
    static std::function<void(const QString&, const QString&)> MessageHook;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void AddForm(TForm* form);
    void DestroyForms();

    QList<QPointer<TForm>> FForms;
    QPointer<TForm> FMainForm;
};
