#pragma once
// What the rows of the player's tables mean to a title's author: one line per property, built-in
// function, system variable, command and command field, in the order of the tables they describe
// (src/params/proptable.def, src/params/functable.cpp, src/params/sysvars.cpp,
// src/engine/commands.def). `rukotool doc` writes the reference pages from the tables and these
// lines; it refuses to run when a table gained, lost or moved a row these lines do not follow.
#include <array>
#include <cstddef>

namespace ruko::tool {

struct TNameMeaning
{
    const char* Name;
    const char* Meaning;
};

struct TSystemVariableMeaning
{
    const char* Name;
    const char* Read;
    const char* Write;
};

struct TFieldMeaning
{
    const char* Name;    // as commands.def names the field
    const char* Meaning; // what it does and what an empty value means
};

struct TCommandMeaning
{
    const char* Keyword;
    const char* Meaning;
    const char* Example; // one line of source
    std::array<TFieldMeaning, 12> Fields;
};

// A component kind: its type code, its name in scripts and the command that creates it.
struct TKindMeaning
{
    int Code;
    const char* Name;
    const char* Command; // "" when no command creates it
    const char* Meaning;
};

extern const TNameMeaning PropertyMeanings[];
extern const size_t PropertyMeaningCount;
extern const TNameMeaning FunctionMeanings[];
extern const size_t FunctionMeaningCount;
extern const TSystemVariableMeaning SystemVariableMeanings[];
extern const size_t SystemVariableMeaningCount;
extern const TCommandMeaning CommandMeanings[];
extern const size_t CommandMeaningCount;
extern const TKindMeaning KindMeanings[];
extern const size_t KindMeaningCount;

} // namespace ruko::tool
