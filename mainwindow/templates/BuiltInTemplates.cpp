/*
 * Hands out the bytes of an embedded page template: a request first makes sure the resources are
 * registered, then checks the layout name and reads the whole resource file.
 */
#include "BuiltInTemplates.h"

#include "Exception.h"

#include <QFile>

// The resources live in a static library: they must be registered by hand,
// at global scope.
static void RegisterTemplateResources()
{
    Q_INIT_RESOURCE(templates);
}

void InitBuiltInTemplates()
{
    // The comma expression registers the resources while `done` is initialised, which C++ does
    // once, so later calls skip it.
    static const bool done = (RegisterTemplateResources(), true);
    Q_UNUSED(done);
}

QString BuiltInTemplatePath(const QString& layout)
{
    return QStringLiteral(":/templates/%1.fr3").arg(layout);
}

QByteArray BuiltInTemplate(const QString& layout)
{
    InitBuiltInTemplates();
    if (layout != QLatin1String("1x6") && layout != QLatin1String("2x3"))
        throw EResNotFound(QStringLiteral("Modello di pagina incorporato \"%1\" non trovato").arg(layout));
    QFile f(BuiltInTemplatePath(layout));
    if (!f.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Modello di pagina incorporato \"%1\" non trovato").arg(layout));
    return f.readAll();
}
