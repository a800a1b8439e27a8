#pragma once
// Every text the designer shows, by name. The names live in the engine's
// string table; when the loaded table lacks a name, the designer's own
// Italian copy answers, and a name known to neither comes back as it is.

#include <QString>
#include <QStringList>

QString DText(const char* name);

// The names of all the designer's texts.
QStringList DesignerTextNames();
