#include "Assembler.h"

#include "Instructions.h"
#include "Layout.h"
#include "Parser.h"
#include "Program.h"

#include <algorithm>

namespace assembler {

namespace {

// What `as prog.s -o prog.o` names the object, which ld writes as FILE.
std::string objectName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
    if (fileName.empty()) fileName = "a";
    return std::string(fileName) + ".o";
}

} // namespace

AsmResult assemble(std::string_view source, std::string_view fileName, uint64_t memoryLimit) {
    Program program;
    Parser parser(program);
    parser.run(source);
    AsmResult result;
    if (program.errors.empty()) layout(program, objectName(fileName), memoryLimit, result.image);
    std::stable_sort(program.errors.begin(), program.errors.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    for (Diagnostic &d : program.errors)
        result.errors.push_back({d.line, std::move(d.message)});
    if (!result.errors.empty()) result.image = program::Image{};
    return result;
}

std::string formatDiagnostic(std::string_view fileName, const AsmDiagnostic &diagnostic) {
    std::string out(fileName);
    out += ':';
    out += std::to_string(diagnostic.line);
    out += ": Error: ";
    out += diagnostic.message;
    return out;
}

namespace {

constexpr std::string_view knownDirectives[] = {
    ".text",    ".data",      ".bss",   ".rodata", ".section", ".globl", ".global", ".align",
    ".p2align", ".balign",    ".word",  ".half",   ".short",   ".byte",  ".ascii",  ".asciz",
    ".string",  ".zero",      ".space", ".equ",    ".set",     ".type",  ".size",   ".file",
    ".option",  ".attribute", ".ident", ".local",  ".weak",    ".2byte", ".4byte",  ".long",
};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$';
}

// A statement that starts with a directive or a mnemonic of ours, followed
// by something other than a column of hex digits.
bool isStatement(std::string_view s) {
    size_t end = 0;
    while (end < s.size() && nameChar(s[end]))
        ++end;
    if (end == 0) return false;
    std::string word(s.substr(0, end));
    for (char &c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (end < s.size() && !blank(s[end])) return false;
    if (word[0] == '.')
        return std::find(std::begin(knownDirectives), std::end(knownDirectives), word) !=
               std::end(knownDirectives);
    return !rowsOf(word).empty();
}

} // namespace

bool looksLikeAssembly(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && blank(line.back()))
            line.remove_suffix(1);
        if (line.empty()) continue;
        // "name:" at the start, then nothing or a statement.
        size_t end = 0;
        while (end < line.size() && nameChar(line[end]))
            ++end;
        if (end > 0 && end < line.size() && line[end] == ':') {
            std::string_view rest = line.substr(end + 1);
            while (!rest.empty() && blank(rest.front()))
                rest.remove_prefix(1);
            if (rest.empty() || isStatement(rest)) return true;
            continue;
        }
        if (isStatement(line)) return true;
    }
    return false;
}

} // namespace assembler
