#pragma once
// Recursive-descent parser: a whole program into a Program, or one
// expression (memo texts, Evaluate) against an existing Program.

#include "Ast.h"
#include "Lexer.h"

#include <functional>

namespace script {

constexpr int kMaxNesting = 500; // statements or expressions inside each other

struct ParseError {
    QString Message;
    int Line = 0;
    int Column = 0;
};

class Parser {
public:
    // Constant expressions (const sections, case labels, array bounds) are
    // evaluated while parsing through evalConst, which raises on anything else.
    using ConstEvaluator = std::function<Variant(const Node&)>;

    Parser(Program& program, const QString& text, ConstEvaluator evalConst);

    // Both raise ParseError at the first mistake.
    void ParseProgram();
    NodePtr ParseStandaloneExpression();

private:
    struct Scope {
        Routine* Owner = nullptr;
        QHash<QString, int> Locals;
        QHash<QString, Variant> Consts;
    };

    [[noreturn]] void Error(const QString& message, const Token& at) const;
    [[noreturn]] void Expected(const QString& what) const;
    void Advance();
    bool AcceptSymbol(const char* symbol);
    bool AcceptKeyword(const char* word);
    void ExpectSymbol(const char* symbol);
    void ExpectKeyword(const char* word);
    Token ExpectIdent();
    NodePtr MakeNode(NK kind, const Token& at) const;

    // declarations
    void ParseVarSection(bool global);
    void ParseConstSection(bool global);
    void ParseTypeSection();
    void ParseRoutine(bool isFunction);
    const TypeInfo* ParseType();
    const TypeInfo* NewType(TypeInfo info);
    int AddLocal(const QString& lowerName, const TypeInfo* type);

    // statements
    NodePtr ParseStatement();
    NodePtr ParseStatementList(std::initializer_list<const char*> terminators);
    NodePtr ParseIf();
    NodePtr ParseCase();
    NodePtr ParseFor();
    NodePtr ParseTry();
    NodePtr ParseWith();

    // expressions
    NodePtr ParseExpression();
    NodePtr ParseLevel(int level);
    NodePtr ParseFactor();
    NodePtr ParseDesignator(bool assignTarget);
    NodePtr ParsePostfix(NodePtr node);
    NodePtr ResolveIdent(const Token& id, bool assignTarget);
    void ParseArguments(Node& call, const char* close);
    void CheckCall(const Node& call, const Token& at) const;
    Variant ConstValue(const Node& expr, const Token& at) const;
    bool IsLvalue(const Node& n) const;

    Program& FProgram;
    Lexer FLexer;
    Token FTok;
    ConstEvaluator FEvalConst;
    Scope* FScope = nullptr;
    std::vector<int> FWithSlots;
    int FDepth = 0;
    bool FExprMode = false;
    int FLoopDepth = 0;
};

} // namespace script
