// Entry point. Qt 6 scales for high-DPI screens by itself, and the program
// never asks for more rights than the user who starts it has.

#include "Application.h"
#include "EngineResources.h"
#include "Exception.h"
#include "Main.h"
#include "ProgramResources.h"

TFormMain* FormMain = nullptr;

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    TApplication::Title = QStringLiteral("Stampa Quarnel");
    QGuiApplication::setDesktopFileName(QStringLiteral("quarnel"));
    RegisterProgramResources();
    InstallQtItalianTranslations(Application); // Qt's own dialogs speak Italian too
    // An error shown here that fails itself is not handled.
    try {
        Application.Initialize();
        Application.MainFormOnTaskBar = true;
        Application.CreateForm(FormMain);
        Application.Run();
    } catch (const Exception& e) {
        TApplication::ShowException(e);
    } catch (...) {
        try {
            throw Exception(QString());
        } catch (const Exception& e) {
            TApplication::ShowException(e);
        }
    }
    return 0;
}
