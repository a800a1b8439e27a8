#pragma once
// Every text the designer shows, by name. The engine's string table is on its
// way; until the designer's names are in it, this table holds them in Italian.

#include <QString>

QString DText(const char* name);
