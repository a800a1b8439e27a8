/*
 * Keeps the list of forms, runs the event loop around the main one and turns escaped exceptions
 * into messages. A throw during event delivery goes from notify through HandleException and
 * ShowException to ShowMessageText, which picks the hook or a real box. Forms are held by
 * QPointer, so one deleted elsewhere reads as null. Run destroys the forms after the loop, and the
 * destructor catches those left when Run was not reached or threw.
 */
#include "Application.h"

#include "Form.h"

#include <QFont>
#include <QMessageBox>

#include <exception>

QString TApplication::Title;
std::function<void(const QString&, const QString&)> TApplication::MessageHook;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Forms are designed in Tahoma; prefer a face of similar width where it is missing.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
}

TApplication::~TApplication() { DestroyForms(); }

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

void TApplication::Initialize() {}

void TApplication::AddForm(TForm* form) {
    FForms.append(form);
    if (!FMainForm)
        FMainForm = form;
}

void TApplication::FreeForm(TForm* form) {
    if (!form)
        return;
    FForms.removeAll(QPointer<TForm>(form));
    TForm::Free(form);
}

void TApplication::DestroyForms() {
    // Newest form first. Each leaves the list before it is freed, so its OnDestroy handler cannot
    // cause a second delete through this list.
    while (!FForms.isEmpty()) {
        QPointer<TForm> form = FForms.takeLast();
        if (form)
            TForm::Free(form);
    }
}

void TApplication::Run() {
    if (FMainForm) {
        FMainForm->show();
        exec();
    }
    DestroyForms();
}

void TApplication::ShowMessageText(const QString& message) {
    QString title = Title.isEmpty() ? QGuiApplication::applicationDisplayName() : Title;
    if (MessageHook) {
        MessageHook(title, message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), title, message);
}

void TApplication::ShowException(const Exception& e) { ShowMessageText(e.Message()); }

void TApplication::HandleException() {
    try {
        // Rethrowing with no exception in flight would terminate the program.
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowException(Exception(QString()));
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return true;
    }
}
