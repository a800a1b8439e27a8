#pragma once
// The two built-in page templates "1x6" and "2x3", embedded as the resources
// :/templates/1x6.fr3 and :/templates/2x3.fr3.

#include <QByteArray>
#include <QString>

// Registers the resources; safe to call more than once. BuiltInTemplate calls it.
void InitBuiltInTemplates();

// The resource path of a layout ("1x6" or "2x3").
QString BuiltInTemplatePath(const QString& layout);

// The template file's bytes; raises EResNotFound for an unknown layout.
QByteArray BuiltInTemplate(const QString& layout);
