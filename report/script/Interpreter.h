#pragma once
// Walks the trees of a parsed program against the host. All state of a
// compiled script lives here: its globals survive between top-level calls.

#include "Ast.h"
#include "Builtins.h"
#include "Script.h"

#include <optional>

namespace script {

enum class Flow { Normal, Break, Continue, Exit };

namespace detail {

inline QString Join(const QString& path, const QString& name) {
    return path.isEmpty() ? name : path + QLatin1Char('.') + name;
}

[[noreturn]] inline void Unknown(const QString& name) {
    Fail(QStringLiteral("Identificatore sconosciuto: '%1'").arg(name));
}

inline QString Describe(const Node& n) {
    switch (n.Kind) {
    case NK::Name:
    case NK::FuncCall:
        return n.Name;
    case NK::Member:
    case NK::MethodCall:
        return Describe(*n.A) + QLatin1Char('.') + n.Name;
    default:
        return QStringLiteral("l'espressione");
    }
}

} // namespace detail

class Interpreter {
public:
    Interpreter();

    TScriptHost* Host = nullptr;
    Program Prog;
    std::vector<Variant> Globals;
    BuiltinEnv Env;
    qint64 StepBudget = 10'000'000;
    int MaxDepth = 1000;
    std::size_t MaxStack = 64u * 1024 * 1024; // bytes of C++ stack a run may use, within the thread's stack

    // Replaces the program; raises ParseError.
    void Load(const QString& source);
    void Clear();
    bool Running() const { return FActive > 0; }

    // Top-level entries: each starts a fresh step count unless nested in another.
    void RunMain();
    Variant Evaluate(const QString& expression);
    // The parsed (and cached) expression; raises Exception when it does not parse.
    std::shared_ptr<Node> Prepare(const QString& expression);
    Variant EvaluateTree(const Node& tree);

    // A memo text cut into literal pieces and parsed expressions, kept by text.
    struct MemoPiece {
        QString Literal;
        std::shared_ptr<Node> Expression; // null for a literal piece
    };
    using MemoPlan = std::vector<MemoPiece>;
    std::shared_ptr<const MemoPlan> PlanMemo(const QString& text);
    Variant Call(const QString& name, const QList<Variant>& args);

    Variant EvalConst(const Node& n);

private:
    struct Target {
        void* Object = nullptr;
        QString Path;
    };
    struct LRef {
        enum K { Slot, Element, StringChar, Property, Indexed, WithName };
        K Kind = Slot;
        Variant* Ptr = nullptr;
        const TypeInfo* Type = nullptr;
        std::shared_ptr<ArrayData> Array;
        qint64 Index = 0;
        void* Object = nullptr;
        QString Path;
        QList<Variant> Args;
        const Node* Where = nullptr;
    };

    template <typename F> auto Top(F&& body) -> decltype(body());

    Variant Eval(const Node& n);
    Flow Exec(const Node& n);
    Flow ExecInner(const Node& n);
    Flow ExecTryExcept(const Node& n);
    Flow ExecTryFinally(const Node& n);
    void Step(const Node& n);

    Variant Invoke(const Routine& r, const Node* site, const QList<Variant>* direct);
    Variant EvalBuiltin(const Node& n);
    Variant EvalName(const Node& n);
    Variant EvalFuncCall(const Node& n, bool statement);
    Variant EvalMember(const Node& n);
    Variant EvalIndex(const Node& n);
    Variant EvalSet(const Node& n);
    bool EvalIn(const Node& n);
    Variant EvalClassTest(const Node& n);
    void ExecCallStmt(const Node& n);
    bool LateBind(const Node& n) const;

    Target EvalTarget(const Node& n);
    LRef Resolve(const Node& n);
    Variant Read(const LRef& r);
    void Write(const LRef& r, const Variant& v);
    bool WithObject(int encoded, void*& object);

    Variant Coerce(const Variant& v, const TypeInfo* type) const;
    Variant DefaultValue(const TypeInfo* type) const;
    Variant HostValue(const Variant& v) const;
    QList<Variant> EvalArgs(const Node& n);
    TScriptHost& NeedHost(const Node& n) const;

    std::vector<Variant>* FFrame = nullptr;
    QHash<QString, std::shared_ptr<Node>> FCache;
    QHash<QString, std::shared_ptr<const MemoPlan>> FMemoCache;
    std::vector<EScriptError> FHandling; // exceptions whose handlers are running, for bare 'raise'
    qint64 FSteps = 0;
    int FDepth = 0;
    int FActive = 0;
    int FAbortLine = 0;
    bool FConstMode = false;
    const char* FStackBase = nullptr;
    std::size_t FStackLimit = 0;
};

} // namespace script
