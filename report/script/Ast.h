#pragma once
// The parsed program: expression and statement trees, routines and the
// global symbol tables. Names are resolved while parsing wherever the
// program itself defines them; the rest is looked up at run time.

#include "Value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace script {

struct Routine;

struct TypeInfo {
    enum K { Variant, Integer, Real, String, Boolean, Char, DateTime, Array };
    K Kind = Variant;
    QString Name;
    qint64 Low = 0; // static arrays
    qint64 High = -1;
    bool Dynamic = true; // array of T
    const TypeInfo* Element = nullptr;
};

enum class NK : unsigned char {
    // expressions
    Literal,      // Value
    Local,        // Slot of the running routine's frame
    Global,       // Slot of the program's globals
    Name,         // Name, not defined by the program: late routine, host object or variable
    DataField,    // Name = dataset, Name2 = field
    Variable,     // <Name>, Page#: Name
    Unary,        // Operator, A
    Binary,       // Operator, A, B; and/or evaluate B only when needed
    SetLit,       // Kids: elements or Range nodes
    Range,        // A .. B
    Call,         // Target, Kids = arguments
    Builtin,      // BuiltinIndex, Kids
    FuncCall,     // Name(Kids) not defined by the program: late routine or host function
    Member,       // A.Name
    MethodCall,   // A.Name(Kids)
    Index,        // A[Kids]
    IIf,          // Kids 0..2, only the chosen branch is evaluated
    NewException, // Name = class, A = message
    // statements
    Assign,     // A := B
    CallStmt,   // A evaluated as a statement
    Block,      // Kids
    If,         // if A then B else C
    Case,       // case A of Kids (CaseArm) else C
    CaseArm,    // Kids = labels (values or Range), B = statement
    For,        // for A := B to/downto (Flag) C do D
    While,      // while A do B
    Repeat,     // repeat Kids until A
    TryExcept,  // A = body, Kids = OnHandler, C = else part (or the whole handler without 'on')
    OnHandler,  // on [Slot:] Name do B
    TryFinally, // A = body, B = finally part
    Raise,      // A or re-raise
    Exit,       // A = optional result
    Break,
    Continue,
    With, // A = object, Slot = where it is kept, Flag = global slot, B = body
};

struct Node {
    NK Kind = NK::Literal;
    Op Operator = Op::Add;
    bool Flag = false;
    bool ExprMode = false; // Name: resolved as in memo expressions
    int Line = 0;
    int Column = 0;
    int Slot = -1;
    const TypeInfo* Type = nullptr; // declared type of a Local/Global slot
    int BuiltinIndex = -1;
    Routine* Target = nullptr;
    Variant Value;
    QString Name;
    QString Name2;
    std::unique_ptr<Node> A, B, C, D;
    std::vector<std::unique_ptr<Node>> Kids;
    // Objects of enclosing 'with' statements, innermost last: slot * 2 + (global ? 1 : 0).
    std::vector<int> WithSlots;
    // Late binding of a Name/FuncCall to a routine or global declared after its use.
    mutable bool LateChecked = false;
    mutable Routine* LateRoutine = nullptr;
    mutable int LateGlobal = -1;
};

using NodePtr = std::unique_ptr<Node>;

struct Param {
    enum Mode { ByValue, ByVar, ByConst };
    QString Name;
    Mode PassMode = ByValue;
    const TypeInfo* Type = nullptr;
    bool HasDefault = false;
    Variant Default;
};

struct Routine {
    QString Name;
    bool IsFunction = false;
    bool HasBody = false;
    std::vector<Param> Params; // slots 0..n-1
    int ResultSlot = -1;
    const TypeInfo* ResultType = nullptr;
    std::vector<const TypeInfo*> SlotTypes; // every slot of a frame
    NodePtr Body;
    int Line = 0;
};

struct Program {
    std::vector<std::unique_ptr<TypeInfo>> Types;
    QHash<QString, const TypeInfo*> TypeNames; // declared with 'type'
    QHash<QString, int> GlobalIndex;           // lower-case name -> slot
    std::vector<const TypeInfo*> GlobalTypes;
    std::vector<NodePtr> GlobalInit; // per slot, may be null
    QHash<QString, Variant> Consts;
    QHash<QString, std::shared_ptr<Routine>> Routines; // lower-case name
    NodePtr Main;

    int AddGlobal(const QString& lowerName, const TypeInfo* type) {
        const int slot = static_cast<int>(GlobalTypes.size());
        if (!lowerName.isEmpty())
            GlobalIndex.insert(lowerName, slot);
        GlobalTypes.push_back(type);
        GlobalInit.emplace_back();
        return slot;
    }
};

} // namespace script
