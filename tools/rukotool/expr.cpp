// rukotool expr: compile an expression, run it against a fresh variable store, print the Result.
#include "command.h"

#include "base/error.h"
#include "base/numtext.h"
#include "base/processobject.h"
#include "base/text.h"
#include "engine/builtins.h"
#include "engine/scriptnames.h"
#include "io/bigstream.h"
#include "params/functable.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"

#include <cstdio>

namespace ruko::tool {

namespace {

// Text that CP932 cannot hold is reported as a usage error (status 2), not as a failure.
std::string ToCp932(const std::string& utf8)
{
    std::string cp932;
    if (!TryUtf8ToCp932(utf8, cp932)) throw EUsage{"text has characters outside CP932: " + utf8};
    return cp932;
}

// --var 'name:type=value' or 'name:type[3,4]' (an array, every element = value when given).
void DeclareVariable(TParamCollection& store, const std::string& declaration)
{
    // A colon at position 0 would leave an empty name, so it is rejected together with a missing
    // colon. The '=' is searched for only after the colon, so everything between them is the type.
    // For example, "grid:int[3,4]=7" gives name "grid", type "int[3,4]" and value "7".
    size_t colon = declaration.find(':');
    if (colon == std::string::npos || colon == 0)
        throw EUsage{"--var expects name:type=value, got '" + declaration + "'"};
    size_t equals = declaration.find('=', colon);
    std::string type =
        declaration.substr(colon + 1, equals == std::string::npos ? std::string::npos : equals - colon - 1);
    std::vector<int32_t> extents;
    if (size_t bracket = type.find('['); bracket != std::string::npos) {
        // The extents are the comma-separated numbers between the first '[' and a closing ']' at
        // the very end. For example, "int[3,4]" gives {3, 4} and the type is then cut back to
        // "int".
        if (type.back() != ']') throw EUsage{"bad array extents in '" + declaration + "'"};
        for (const std::string& extent :
             SplitText(type.substr(bracket + 1, type.size() - bracket - 2), ',')) {
            int32_t n;
            if (!TryStrToInt(extent, n)) throw EUsage{"bad array extent '" + extent + "'"};
            extents.push_back(n);
        }
        type.erase(bracket);
    }
    // The type word must match exactly. Anything else leaves code at 0 and is refused.
    uint8_t code = type == "int"      ? ptInt
                   : type == "real"   ? ptFloat
                   : type == "flag"   ? ptFlag
                   : type == "string" ? ptStr
                                      : 0;
    if (!code) throw EUsage{"unknown type '" + type + "' (int, real, flag, string)"};
    const std::string name = ToCp932(declaration.substr(0, colon));
    if (IsReservedName(name)) throw EUsage{"--var " + declaration.substr(0, colon) + ": a reserved name"};
    TParamCollectionItem& item = store.AddVariable(code, name);
    // Dimensions are set before any fill, so the fill below reaches every element of the array.
    if (!extents.empty()) item.Value->SetDims(extents);
    // Without '=' the variable keeps the value AddVariable gave it.
    if (equals == std::string::npos) return;
    std::string value = ToCp932(declaration.substr(equals + 1));
    int32_t n;
    Extended x;
    switch (code) {
    case ptInt:
        if (!TryStrToInt(value, n)) throw EUsage{"not an integer: '" + value + "'"};
        item.Value->FillInt(n);
        break;
    case ptFloat:
        if (!TryStrToFloat(value, x)) throw EUsage{"not a real: '" + value + "'"};
        item.Value->FillFloat(x);
        break;
    case ptFlag:
        // Only the exact upper-case words are accepted: "true" or "1" is a usage error.
        if (value != "TRUE" && value != "FALSE") throw EUsage{"a flag is TRUE or FALSE: '" + value + "'"};
        item.Value->FillFlag(value == "TRUE");
        break;
    default:
        item.Value->FillStr(value);
        break;
    }
}

int RunExpr(const std::vector<std::string>& args)
{
    std::string text;
    bool haveText = false, dump = false;
    std::vector<std::string> variables;
    // The first argument that is not an option is the expression text. --var may be repeated, and
    // a second bare argument is refused.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dump") {
            dump = true;
        } else if (args[i] == "--var") {
            if (i + 1 >= args.size()) throw EUsage{"--var needs a value"};
            variables.push_back(args[++i]);
        } else if (!haveText) {
            text = args[i];
            haveText = true;
        } else {
            throw EUsage{"unexpected argument '" + args[i] + "'"};
        }
    }
    if (!haveText) throw EUsage{"missing expression text"};

    // Names (PR_COUNT, LT_BOX, HA_CENTER) stand for their numbers, as in scenario sources.
    std::string nameError;
    // Names are replaced by their numbers before compiling, and a name error stops the command
    // with status 1.
    const std::string resolved = ResolveScriptNames(ToCp932(text), nameError);
    if (!nameError.empty()) RaiseError(Utf8ToCp932(nameError));
    TRukoParser compiled;
    CompileText(resolved, compiled); // a compile error ends the command with status 1
    // What runs (and is dumped) is the program as a page holds it: saved and loaded back.
    TKwBigMemoryStream stored;
    compiled.SaveToStream(stored);
    stored.SetPosition(0);
    TRukoParser program;
    program.LoadFromStream(stored);
    if (dump) {
        std::fputs(Cp932ToUtf8(DumpProgram(program)).c_str(), stdout);
        return 0;
    }
    // The built-in functions as a player without a title has them: string, array and number
    // functions work; components, files and dialogs answer their documented fallbacks.
    TBuiltinServices services;
    TProcessObject<TSysFuncMan> builtins(SysFuncMan);
    InstallBuiltins(builtins.Create(), services);
    // The store starts empty and holds only the --var declarations, made in the order given.
    TParamCollection store;
    for (const std::string& variable : variables)
        DeclareVariable(store, variable);
    // The Result is printed even when evaluation stops, after the stop message on stderr.
    const bool ran = program.Execute(store);
    if (!ran) std::fprintf(stderr, "rukotool expr: stopped: %s\n", Cp932ToUtf8(program.LastError).c_str());
    std::printf("%s\n", DescribeValue(program.Result.get()).c_str());
    // Reset runs while services is still alive, because the installed bodies use it.
    builtins.Reset(); // its bodies refer to `services`
    return ran ? 0 : 1;
}

const TToolCommandRegistrar
    Registrar({"expr", "expr TEXT [--var NAME:TYPE[=VALUE]]... [--dump]",
               "compile and run an expression (PR_/LT_ names allowed); print its Result or program; "
               "status 1 when it does not compile or its evaluation stops",
               RunExpr});

} // namespace

} // namespace ruko::tool
