/*
 * Turns the token stream into expression trees. ParseExpression enters a ladder of precedence
 * levels in ParseLevel, whose last rung is ParseFactor; names go on to ParseDesignator, which
 * resolves them with ResolveIdent and lets ParsePostfix wrap the result in member, index and
 * method nodes. The parsing methods share the current token FTok, and a method returns with FTok
 * on the first token it did not consume. Scopes, the open 'with' slots and FExprMode decide what a
 * name means, so they must be set before parsing starts.
 */
#include "Parser.h"

#include "Builtins.h"

// Expressions: table-driven binary precedence, factors, designators and name resolution.

namespace script {

namespace {

// The tree of such a run leans left and gets one node deeper per operator, while the parser itself
// only loops, so the FDepth limit in ParseFactor does not see it. Exactly 5000 operators pass; one
// more raises.
constexpr int kMaxChain = 5000; // operators in one run of the same precedence

// Binary operators by precedence level, loosest first.
struct BinaryOp {
    int Level;
    Op Operator;
};

// Leaves `out` untouched when the token is no binary operator. 'is' and 'as' are absent from the
// table because their right side is a class name, which ParseLevel reads itself.
bool FindBinary(const Token& t, BinaryOp& out) {
    struct Entry {
        const char* Text;
        bool Keyword;
        int Level;
        Op Operator;
    };
    static const Entry table[] = {
        {"=", false, 0, Op::Eq},   {"<>", false, 0, Op::Ne},     {"<", false, 0, Op::Lt},
        {">", false, 0, Op::Gt},   {"<=", false, 0, Op::Le},     {">=", false, 0, Op::Ge},
        {"in", true, 0, Op::In},   {"+", false, 1, Op::Add},     {"-", false, 1, Op::Sub},
        {"or", true, 1, Op::Or},   {"xor", true, 1, Op::Xor},    {"*", false, 2, Op::Mul},
        {"/", false, 2, Op::Div},  {"div", true, 2, Op::IntDiv}, {"mod", true, 2, Op::Mod},
        {"and", true, 2, Op::And}, {"shl", true, 2, Op::Shl},    {"shr", true, 2, Op::Shr},
    };
    for (const Entry& e : table) {
        if (e.Keyword ? t.IsKeyword(e.Text) : t.Is(e.Text)) {
            out = {e.Level, e.Operator};
            return true;
        }
    }
    return false;
}
constexpr int kLevels = 3;

// System variables keep one spelling whatever the template wrote.
QString SystemName(const QString& name) {
    static const char* const names[] = {"Page#", "Line#", "TotalPages#", "Date",     "Time",
                                        "Page",  "Line",  "TotalPages",  "CopyName#"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n);
    return name;
}

} // namespace

// FExprMode goes on before the first token is resolved, because ResolveIdent reads it for Date and
// Time and copies it into unresolved names. The whole text must be one expression: "1 2" fails at
// the 2.
NodePtr Parser::ParseStandaloneExpression() {
    FExprMode = true;
    NodePtr e = ParseExpression();
    if (FTok.Kind != Tok::End)
        Expected(QStringLiteral("la fine dell'espressione"));
    return e;
}

NodePtr Parser::ParseExpression() {
    return ParseLevel(0);
}

// Handles the operators of one level and leaves tighter ones to level + 1. For 1 + 2 * 3, level 1
// reads 1, sees '+', and asks level 2 for the right side, which returns 2 * 3 as one node. The
// finished node becomes the left operand of the next round, so 9 - 3 - 2 is (9 - 3) - 2.
NodePtr Parser::ParseLevel(int level) {
    if (level >= kLevels)
        return ParseFactor();
    NodePtr left = ParseLevel(level + 1);
    BinaryOp op;
    for (int chain = 0;; ++chain) {
        if (chain > kMaxChain)
            Error(QStringLiteral("Espressione troppo lunga"), FTok);
        // x is TClass (relational), x as TClass (multiplicative): the right side is a class name.
        if ((level == 0 && FTok.IsKeyword("is")) || (level == 2 && FTok.IsKeyword("as"))) {
            // B stays empty for these two operators; the class name is kept in Name.
            auto n = MakeNode(NK::Binary, FTok);
            n->Operator = FTok.IsKeyword("is") ? Op::Is : Op::As;
            Advance();
            n->Name = ExpectIdent().Text;
            n->A = std::move(left);
            left = std::move(n);
            continue;
        }
        // An operator of another level is not consumed: it ends this loop and is looked at again
        // by a caller further up the ladder.
        if (!FindBinary(FTok, op) || op.Level != level)
            break;
        auto n = MakeNode(NK::Binary, FTok);
        n->Operator = op.Operator;
        Advance();
        n->A = std::move(left);
        // Parsing the right side at `level` instead of level + 1 would swallow the following
        // operators of the same precedence and make them group to the right.
        n->B = ParseLevel(level + 1);
        left = std::move(n);
    }
    return left;
}

// Nesting through brackets, signs, 'not' and arguments passes through here again, which makes this
// the one place to bound recursion before the native stack runs out.
NodePtr Parser::ParseFactor() {
    if (++FDepth > kMaxNesting)
        Error(QStringLiteral("Espressione annidata troppo in profondità"), FTok);
    // The destructor undoes the count on each return below and also when a nested parse throws.
    struct Leave {
        int& D;
        ~Leave() { --D; }
    } leave{FDepth};

    // A copy, because Advance replaces FTok and the node must still be tied to the token where the
    // factor began.
    const Token at = FTok;
    switch (FTok.Kind) {
    case Tok::Int: {
        auto n = MakeNode(NK::Literal, at);
        n->Value = MakeInt(FTok.IntValue);
        Advance();
        return n;
    }
    case Tok::Real: {
        auto n = MakeNode(NK::Literal, at);
        n->Value = Variant(FTok.RealValue);
        Advance();
        return n;
    }
    case Tok::String: {
        auto n = MakeNode(NK::Literal, at);
        n->Value = Variant(FTok.Text);
        Advance();
        return n;
    }
    case Tok::DataRef: {
        auto n = MakeNode(NK::DataField, at);
        n->Name = FTok.Text;
        n->Name2 = FTok.Text2;
        Advance();
        return n;
    }
    case Tok::VarRef: {
        auto n = MakeNode(NK::Variable, at);
        n->Name = SystemName(FTok.Text);
        Advance();
        return n;
    }
    case Tok::Ident:
        return ParseDesignator(false);
    case Tok::Keyword:
        // 'not' takes just a factor, so "not a = b" means (not a) = b; comparisons need brackets
        // to be negated as a whole.
        if (AcceptKeyword("not")) {
            auto n = MakeNode(NK::Unary, at);
            n->Operator = Op::Not;
            n->A = ParseFactor();
            return n;
        }
        break;
    case Tok::Symbol:
        // Postfix parts may follow the bracket, which is what makes (x as TMemo).Text possible.
        if (AcceptSymbol("(")) {
            NodePtr e = ParseExpression();
            ExpectSymbol(")");
            return ParsePostfix(std::move(e));
        }
        if (FTok.Is("-") || FTok.Is("+")) {
            const bool neg = FTok.Is("-");
            Advance();
            NodePtr operand = ParseFactor();
            // A negated integer literal is folded at once, so -5 is a plain literal and not an
            // operation repeated in each evaluation. Reals, strings and a leading '+' keep a Unary
            // node. The sign binds tighter than '*': -2 * 3 is (-2) * 3.
            if (operand->Kind == NK::Literal && neg && KindOf(operand->Value) == Kind::Int) {
                operand->Value = Unary(Op::Neg, operand->Value);
                return operand;
            }
            auto n = MakeNode(NK::Unary, at);
            n->Operator = neg ? Op::Neg : Op::Plus;
            n->A = std::move(operand);
            return n;
        }
        // The address sign adds no node; @Name parses to the same tree as Name.
        if (AcceptSymbol("@"))
            return ParseFactor();
        if (AcceptSymbol("[")) {
            auto n = MakeNode(NK::SetLit, at);
            // [] is a valid empty set. Otherwise the elements are single expressions or ranges, so
            // [1, 3..5] gives two kids, a literal and a Range with its bounds in A and B.
            if (!FTok.Is("]")) {
                do {
                    const Token et = FTok;
                    NodePtr e = ParseExpression();
                    if (AcceptSymbol("..")) {
                        auto r = MakeNode(NK::Range, et);
                        r->A = std::move(e);
                        r->B = ParseExpression();
                        e = std::move(r);
                    }
                    n->Kids.push_back(std::move(e));
                } while (AcceptSymbol(","));
            }
            ExpectSymbol("]");
            return n;
        }
        break;
    default:
        break;
    }
    // Reached by any token that cannot start an expression, including the end of the text and
    // keywords other than 'not'.
    Expected(QStringLiteral("un'espressione"));
}

// The caller has already consumed the opening bracket; this consumes the closing one. Call
// brackets and index brackets share it, told apart by `close`. A trailing comma fails, because an
// expression must follow it.
void Parser::ParseArguments(Node& call, const char* close) {
    if (!FTok.Is(close)) {
        do {
            call.Kids.push_back(ParseExpression());
        } while (AcceptSymbol(","));
    }
    ExpectSymbol(close);
}

// Applies to nodes whose target is known while parsing, script routines and builtins; other kinds
// pass unchecked. Errors point at `at`, the called name, not at the faulty argument.
void Parser::CheckCall(const Node& call, const Token& at) const {
    const int count = static_cast<int>(call.Kids.size());
    if (call.Kind == NK::Call) {
        const Routine& r = *call.Target;
        int required = 0;
        for (const Param& p : r.Params)
            if (!p.HasDefault)
                ++required;
        // With two parameters of which one has a default, one or two arguments pass, while none or
        // three raise.
        if (count < required || count > static_cast<int>(r.Params.size()))
            Error(QStringLiteral("Numero di parametri errato per '%1'").arg(r.Name), at);
        // A var parameter needs something that can be written back. A Name node is let through
        // because what it refers to is still unresolved here.
        for (int i = 0; i < count; ++i)
            if (r.Params[i].PassMode == Param::ByVar && !IsLvalue(*call.Kids[i]) &&
                call.Kids[i]->Kind != NK::Name)
                Error(QStringLiteral("Il parametro %1 di '%2' richiede una variabile").arg(i + 1).arg(r.Name),
                      at);
    } else if (call.Kind == NK::Builtin) {
        const BuiltinInfo& b = Builtin(call.BuiltinIndex);
        // A negative MaxArgs means there is no upper limit.
        if (count < b.MinArgs || (b.MaxArgs >= 0 && count > b.MaxArgs))
            Error(QStringLiteral("Numero di parametri errato per '%1'").arg(QLatin1String(b.Name)), at);
        // VarMask holds one bit per argument, bit 0 for the first. The bound of 32 also keeps the
        // shift within the width of the mask.
        for (int i = 0; i < count && i < 32; ++i)
            if ((b.VarMask & (1u << i)) && !IsLvalue(*call.Kids[i]))
                Error(QStringLiteral("Il parametro %1 di '%2' richiede una variabile")
                          .arg(i + 1)
                          .arg(QLatin1String(b.Name)),
                      at);
    }
}

// The first match wins, and the order is the scoping rule: function result, locals, local
// constants, globals, program constants, routines, then predefined names. A local therefore hides
// a global or a builtin with the same name. Lookups use the lower-cased text, so case never
// matters.
NodePtr Parser::ResolveIdent(const Token& id, bool assignTarget) {
    const QString& lower = id.Lower;
    if (FScope) {
        Routine* owner = FScope->Owner;
        // Inside function F, "F := 1" writes the result slot. F anywhere else, as in "x := F",
        // skips this branch and can resolve to a call, which is why the next token must be ':='.
        if (owner->IsFunction && assignTarget && lower == owner->Name.toLower() && FTok.Is(":=")) {
            auto n = MakeNode(NK::Local, id);
            n->Slot = owner->ResultSlot;
            n->Type = owner->ResultType;
            return n;
        }
        const auto it = FScope->Locals.constFind(lower);
        if (it != FScope->Locals.constEnd()) {
            auto n = MakeNode(NK::Local, id);
            n->Slot = it.value();
            n->Type = owner->SlotTypes[n->Slot];
            return n;
        }
        const auto c = FScope->Consts.constFind(lower);
        if (c != FScope->Consts.constEnd()) {
            auto n = MakeNode(NK::Literal, id);
            n->Value = c.value();
            return n;
        }
    }
    // Inside 'with', names the program does not define are properties of the object.
    const bool withScope = !FWithSlots.empty();
    const auto g = FProgram.GlobalIndex.constFind(lower);
    if (g != FProgram.GlobalIndex.constEnd()) {
        auto n = MakeNode(NK::Global, id);
        n->Slot = g.value();
        n->Type = FProgram.GlobalTypes[n->Slot];
        return n;
    }
    const auto c = FProgram.Consts.constFind(lower);
    if (c != FProgram.Consts.constEnd()) {
        auto n = MakeNode(NK::Literal, id);
        n->Value = c.value();
        return n;
    }
    const auto r = FProgram.Routines.constFind(lower);
    if (r != FProgram.Routines.constEnd()) {
        auto n = MakeNode(NK::Call, id);
        n->Target = r.value().get();
        return n;
    }
    // In memo expressions Date and Time are the report's, as <Date> and <Time> are.
    if (FExprMode && !FTok.Is("(") && (lower == QLatin1String("date") || lower == QLatin1String("time"))) {
        auto n = MakeNode(NK::Variable, id);
        n->Name = SystemName(id.Text);
        return n;
    }
    // Inside 'with', predefined constants and builtins are not bound here, since the object may
    // have a property of that name; the name falls through to a Name node instead.
    if (!withScope) {
        Variant v;
        if (FindConstant(lower, v)) {
            auto n = MakeNode(NK::Literal, id);
            n->Value = v;
            return n;
        }
        const int b = FindBuiltin(lower);
        if (b >= 0) {
            auto n = MakeNode(NK::Builtin, id);
            n->BuiltinIndex = b;
            return n;
        }
    }
    // Still unknown, so the decision is left for later. The node carries what that needs: the
    // spelling as written, the slots of the enclosing 'with' objects and whether this is a memo
    // expression.
    auto n = MakeNode(NK::Name, id);
    n->Name = id.Text.endsWith(QLatin1Char('#')) ? SystemName(id.Text) : id.Text;
    n->WithSlots = FWithSlots;
    n->ExprMode = FExprMode;
    return n;
}

// Each round wraps the tree built so far, so a.b[1].c becomes member c of index 1 of member b of
// a, with the inner object always in A.
NodePtr Parser::ParsePostfix(NodePtr node) {
    for (;;) {
        const Token at = FTok;
        if (AcceptSymbol(".")) {
            const Token member = ExpectIdent();
            // Brackets after the member name make it a method call even when they are empty;
            // without them it is a plain member.
            if (FTok.Is("(")) {
                Advance();
                auto m = MakeNode(NK::MethodCall, member);
                m->Name = member.Text;
                m->A = std::move(node);
                ParseArguments(*m, ")");
                node = std::move(m);
            } else {
                auto m = MakeNode(NK::Member, member);
                m->Name = member.Text;
                m->A = std::move(node);
                node = std::move(m);
            }
        } else if (AcceptSymbol("[")) {
            auto m = MakeNode(NK::Index, at);
            m->A = std::move(node);
            ParseArguments(*m, "]");
            node = std::move(m);
        } else if (AcceptSymbol("^")) {
            // Dereference: the value itself.
        } else {
            break;
        }
    }
    return node;
}

NodePtr Parser::ParseDesignator(bool assignTarget) {
    const Token id = ExpectIdent();
    // Exception.Create('...') and its kin.
    if (FTok.Is(".") && !FProgram.GlobalIndex.contains(id.Lower) &&
        (!FScope || !FScope->Locals.contains(id.Lower)) &&
        (id.Lower == QLatin1String("exception") ||
         (id.Lower.startsWith(QLatin1Char('e')) && id.Text.size() > 1 && id.Text.at(1).isUpper()))) {
        // FTok is the dot, so the token behind it is read from a copy of the lexer. If it is not
        // 'create', the copy is dropped and nothing has been consumed. The test for a second
        // capital letter keeps names such as Engine out of this branch.
        Lexer probe = FLexer;
        Token next = probe.Next();
        if (next.Kind == Tok::Ident && next.Lower == QLatin1String("create")) {
            // Two steps: from the dot to 'create', then to the opening bracket. Exactly one
            // argument is accepted.
            Advance();
            Advance();
            auto n = MakeNode(NK::NewException, id);
            n->Name = id.Text;
            ExpectSymbol("(");
            n->A = ParseExpression();
            ExpectSymbol(")");
            return n;
        }
    }
    // Names ending in '#' are settled before ResolveIdent, so no declaration in the program can
    // hide them.
    if (id.Text.endsWith(QLatin1Char('#'))) {
        auto n = MakeNode(NK::Variable, id);
        n->Name = SystemName(id.Text);
        return n;
    }
    // dataset."Field" in memo expressions.
    if (FTok.Is(".")) {
        Lexer probe = FLexer;
        Token next = probe.Next();
        // The quoted field name settles it, so the dataset needs no declaration and ResolveIdent
        // is never asked about it.
        if (next.Kind == Tok::DQString) {
            Advance();
            auto n = MakeNode(NK::DataField, id);
            n->Name = id.Text;
            n->Name2 = FTok.Text;
            Advance();
            return n;
        }
    }
    NodePtr node = ResolveIdent(id, assignTarget);
    if (FTok.Is("(")) {
        const Token at = FTok;
        switch (node->Kind) {
        case NK::Call:
        case NK::Builtin:
            Advance();
            ParseArguments(*node, ")");
            CheckCall(*node, id);
            break;
        case NK::Name: {
            Advance();
            // An unknown name with arguments becomes a call that is still open; it keeps its name
            // and 'with' slots, and no argument count is checked.
            node->Kind = NK::FuncCall;
            ParseArguments(*node, ")");
            break;
        }
        default:
            // Variables and constants land here, for example "x(1)" when x is a local.
            Error(QStringLiteral("'%1' non è una funzione").arg(id.Text), at);
        }
    } else if (node->Kind == NK::Call || node->Kind == NK::Builtin) {
        // A routine or builtin named without brackets is a call with no arguments, so the count is
        // checked here too. A builtin followed by a dot is exempt: it becomes the object of the
        // member that ParsePostfix adds.
        if (!(node->Kind == NK::Builtin && FTok.Is(".")))
            CheckCall(*node, id);
    }
    // The change to IIf comes after CheckCall because that check knows only Call and Builtin and
    // would pass over an IIf node.
    node = ParsePostfix(std::move(node));
    // IIF evaluates only the chosen branch.
    if (node->Kind == NK::Builtin && QLatin1String(Builtin(node->BuiltinIndex).Name) == QLatin1String("IIF"))
        node->Kind = NK::IIf;
    return node;
}

} // namespace script
