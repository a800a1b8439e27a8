// designer_shot <template.fr3> <out.png> [select-object]: the designer window on a template, as a PNG.
#include "DesignContext.h"
#include "DesignerWindow.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

// Returns 2 on missing arguments, otherwise the exit code of the event loop.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: designer_shot template.fr3 out.png [object]\n");
        return 2;
    }
    TReport report;
    report.LoadFromFile(QString::fromLocal8Bit(argv[1]), true);
    report.FileName = QString::fromLocal8Bit(argv[1]);
    TDesignerWindow window(report);
    window.resize(1280, 900);
    window.show();
    if (argc > 3)
        if (auto* object = report.Internals().Document.FindObject(QString::fromLocal8Bit(argv[3])))
            window.Context().SelectOne(object);
    // The timer fires only once exec() is running, so the window has 300 ms of events to lay out
    // and paint before the grab. quit() then ends exec().
    QTimer::singleShot(300, [&] {
        window.grab().save(QString::fromLocal8Bit(argv[2]));
        app.quit();
    });
    return app.exec();
}
