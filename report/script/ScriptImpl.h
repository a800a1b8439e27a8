#pragma once
// What a TScript holds; shared by its own files only.

#include "Interpreter.h"
#include "Script.h"

struct TScript::Impl {
    script::Interpreter Run;
    QList<TScriptError> Errors;
    bool Compiled = false;
};
