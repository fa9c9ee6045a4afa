#include "Assembler.h"

#include "Assembly.h"
#include "Layout.h"
#include "Parser.h"

#include <algorithm>
#include <iterator>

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

// The text's statements that made bytes, by their final address.
std::vector<AsmLine> textLines(const Assembly &p) {
    std::vector<AsmLine> lines;
    for (const Section &sec : p.sections) {
        if (!sec.exec || sec.output < 0) continue;
        for (const Section::LineMark &mark : sec.lineMarks) {
            const uint64_t at = sec.frags[size_t(mark.frag)].address + mark.offset;
            if (at < sec.size) lines.push_back({uint32_t(sec.address + at), mark.line});
        }
    }
    // A statement without bytes shares its address with the next one, which
    // comes after it and is the one to keep.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const AsmLine &a, const AsmLine &b) { return a.address < b.address; });
    std::vector<AsmLine> kept;
    for (const AsmLine &l : lines) {
        if (!kept.empty() && kept.back().address == l.address) kept.pop_back();
        kept.push_back(l);
    }
    return kept;
}

} // namespace

std::optional<Dialect> dialectNamed(std::string_view name) {
    for (const Dialect d : {Dialect::Gnu, Dialect::Rars, Dialect::Venus})
        if (name == dialectName(d)) return d;
    return std::nullopt;
}

const char *dialectName(Dialect dialect) {
    switch (dialect) {
    case Dialect::Gnu: return "gnu";
    case Dialect::Rars: return "rars";
    case Dialect::Venus: return "venus";
    }
    return "gnu";
}

AsmResult assemble(std::string_view source, std::string_view fileName, uint64_t memoryLimit,
                   Dialect dialect) {
    Assembly assembly;
    Parser parser(assembly, memoryLimit, dialect);
    parser.run(source, fileName);
    AsmResult result;
    if (assembly.errors.empty()) {
        layout(assembly, objectName(fileName), memoryLimit, result.image);
    } else {
        // Every error in one pass: the references the link would find
        // undefined come with the others, not after they are fixed.
        const size_t before = assembly.errors.size();
        layout(assembly, objectName(fileName), memoryLimit, result.image);
        const auto linkError = [](const Diagnostic &d) {
            return d.message.rfind("undefined reference to `", 0) != 0;
        };
        assembly.errors.erase(std::remove_if(assembly.errors.begin() + std::ptrdiff_t(before),
                                             assembly.errors.end(), linkError),
                              assembly.errors.end());
    }
    std::stable_sort(assembly.errors.begin(), assembly.errors.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    for (Diagnostic &d : assembly.errors) {
        AsmDiagnostic &e = result.errors.emplace_back();
        e.line = d.line;
        e.message = std::move(d.message);
        if (d.place < 0) continue;
        ErrorPlace &place = assembly.places[size_t(d.place)];
        e.file = place.file;
        e.fileLine = place.line;
        e.calledFrom = place.calledFrom;
    }
    if (!result.errors.empty()) result.image = program::Image{};
    if (result.ok()) result.lines = textLines(assembly);
    // RARS runs a program from the top of its text, whatever its labels.
    if (dialect == Dialect::Rars) result.image.entry = result.image.textStart;
    return result;
}

int lineOf(const std::vector<AsmLine> &lines, uint32_t address) {
    auto after = std::upper_bound(lines.begin(), lines.end(), address,
                                  [](uint32_t a, const AsmLine &l) { return a < l.address; });
    return after == lines.begin() ? 0 : std::prev(after)->line;
}

std::string formatDiagnostic(std::string_view fileName, const AsmDiagnostic &diagnostic) {
    const auto where = [&](const std::string &file, int line) {
        return (file.empty() ? std::string(fileName) : file) + ':' + std::to_string(line) + ':';
    };
    std::string out =
        where(diagnostic.file, diagnostic.fileLine > 0 ? diagnostic.fileLine : diagnostic.line);
    out += " Error: ";
    out += diagnostic.message;
    std::string indent = " ";
    for (const auto &[file, line] : diagnostic.calledFrom) {
        indent += ' ';
        out += '\n' + where(file, line) + indent + "Info: macro invoked from here";
    }
    return out;
}

} // namespace assembler
