#include "Assembler.h"

#include "Assembly.h"
#include "Layout.h"
#include "Parser.h"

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
    Assembly assembly;
    Parser parser(assembly);
    parser.run(source);
    AsmResult result;
    if (assembly.errors.empty()) layout(assembly, objectName(fileName), memoryLimit, result.image);
    std::stable_sort(assembly.errors.begin(), assembly.errors.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    for (Diagnostic &d : assembly.errors)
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

} // namespace assembler
