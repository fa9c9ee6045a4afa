/*
 * Reads a test file into a TestFile and collects every mistake in it, with a line and column,
 * instead of stopping at the first. readTestFile accepts only a regular file within the size cap
 * and reads it; parseTestFile parses the TOML and hands the root to Reader. Reader walks each key,
 * checks types and ranges, and fills in the tests. Because the TOML tables iterate by key name,
 * the errors and each test's register and memory lists are then sorted back into line order.
 * registerNamed and testFileBeside support the runner's names for registers and files.
 */
#include "TestFile.h"

#include "Registers.h"

#include <QRegularExpression>

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>

namespace grading {

std::string FileError::text() const {
    return line > 0 ? file + ':' + std::to_string(line) + ": " + message : file + ": " + message;
}

double TestFile::maxScore() const {
    double sum = 0;
    for (const Test &t : tests)
        sum += t.points;
    return sum;
}

std::string testFileBeside(const std::string &programPath) {
    const size_t slash = programPath.rfind('/');
    const size_t dot = programPath.rfind('.');
    // A dot counts as an extension only after the first character of the last path part:
    // "dir/prog.s" gives "dir/prog.tests.toml", while ".hidden" and "a.b/prog" keep their whole
    // path.
    const bool extension =
        dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    return (extension ? programPath.substr(0, dot) : programPath) + ".tests.toml";
}

std::optional<int> registerNamed(std::string_view name) {
    for (int i = 0; i < 32; ++i)
        if (name == registers::abiName[i]) return i;
    if (name == "fp") return 8;
    // "x0" through "x31" in two or three characters: "x31" gives 31, while "x32", "x05" and "x"
    // alone give nothing.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'x') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // No leading zero: "x05" is a typing slip, not x5.
        if (n < 32 && !(name.size() == 3 && name[1] == '0')) return n;
    }
    return std::nullopt;
}

namespace {

// The list quoted in the message for an unknown key in a test.
const char *const testKeys =
    "name, points, input, output, output-match, exit, registers, memory, initial-registers, "
    "steps, hidden";

std::string kindOf(const toml::node &node) {
    switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "a list";
    case toml::node_type::string:
        // Texts and integers are quoted with their value so that the message shows what was
        // written.
        return "the text \"" + std::string(*node.value<std::string_view>()) + '"';
    case toml::node_type::integer: return "the integer " + std::to_string(*node.value<int64_t>());
    case toml::node_type::floating_point: return "a fractional number";
    case toml::node_type::boolean: return *node.value<bool>() ? "true" : "false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::none: break;
    }
    return "nothing";
}

int64_t lineOf(const toml::node &node) {
    return int64_t(node.source().begin.line);
}
int64_t lineOf(const toml::key &key) {
    return int64_t(key.source().begin.line);
}
int64_t columnOf(const toml::key &key) {
    return int64_t(key.source().begin.column);
}

// A 32-bit value: a word, written signed or unsigned.
bool fitsWord(int64_t v) {
    // Accepts both the signed and the unsigned reading: -1 and 4294967295 pass, 4294967296 does
    // not.
    return v >= -(int64_t(1) << 31) && v <= int64_t(0xFFFFFFFF);
}

std::optional<uint32_t> hexText(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // An optional 0x followed by one to eight digits, so the value cannot overflow; "0x" alone is
    // refused.
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | uint32_t(d);
    }
    return v;
}

// Collects errors instead of stopping, so a single read reports everything wrong with the file.
class Reader {
public:
    explicit Reader(ReadResult &r) : result(r) {}

    void file(const toml::table &root) {
        TestFile &f = result.file;
        for (auto &&[key, node] : root) {
            const std::string k(key.str());
            if (k == "ecalls") {
                if (const auto text = node.value<std::string>()) {
                    if (const auto c = env::conventionNamed(*text))
                        f.ecalls = *c;
                    else
                        error(node, "ecalls is \"standard\", \"venus\" or \"none\", not \"" +
                                        *text + '"');
                } else
                    error(node,
                          "ecalls is \"standard\", \"venus\" or \"none\", not " + kindOf(node));
            } else if (k == "steps") {
                // Left empty when the value is refused, with the error recorded.
                f.steps = count(node, "steps");
            } else if (k == "mem-size") {
                memorySize(node);
            } else if (k == "test") {
                tests(node);
            } else {
                error(key, "unknown key '" + k +
                               "' (a test file has ecalls, steps, mem-size and [[test]] "
                               "tables)");
            }
        }
        if (!root.contains("test")) error(0, "the file has no [[test]] table: nothing to run");
    }

private:
    ReadResult &result;
    std::map<std::string, int64_t> names; // each test's name, and its line

    void error(int64_t line, std::string message, int64_t column = 0) {
        result.errors.push_back({result.file.name, line, std::move(message), column});
    }
    void error(const toml::node &node, std::string message) {
        error(lineOf(node), std::move(message), int64_t(node.source().begin.column));
    }
    void error(const toml::key &key, std::string message) {
        error(lineOf(key), std::move(message), columnOf(key));
    }

    std::optional<uint64_t> count(const toml::node &node, const std::string &what) {
        // value_exact refuses 10.0 and "10"; a negative count is refused as well.
        const auto v = node.value_exact<int64_t>();
        if (!v || *v < 0) {
            error(node, what + " is a count of instructions, 0 or more, not " + kindOf(node));
            return std::nullopt;
        }
        return uint64_t(*v);
    }

    void memorySize(const toml::node &node) {
        const char *const form =
            "mem-size is hex text, as the runner's --mem-size takes it (such as \"10000\"), not ";
        const auto text = node.value_exact<std::string>();
        if (!text) return error(node, form + kindOf(node));
        const std::optional<uint32_t> size = hexText(*text);
        if (!size) return error(node, form + kindOf(node));
        // The size is stored as int32_t, so "80000000" is refused.
        if (*size > 0x7FFFFFFF)
            return error(node, "mem-size \"" + *text +
                                   "\" is more than the largest memory, 7FFFFFFF bytes (the size "
                                   "is a signed 32-bit count)");
        result.file.memorySize = int32_t(*size);
    }

    void tests(const toml::node &node) {
        const toml::array *list = node.as_array();
        // Both `test = 1` and a single [test] table are refused here; only [[test]] produces an
        // array of tables.
        if (!list || !list->is_array_of_tables())
            return error(node, "test is a list of tables: write each test as a [[test]] table");
        for (const toml::node &t : *list)
            test(*t.as_table());
    }

    void test(const toml::table &table) {
        Test t;
        t.line = lineOf(table);
        // Kept for the checks after the loop, since keys arrive sorted by name and output-match
        // may come before output.
        const toml::node *output = nullptr;
        const toml::node *match = nullptr;
        for (auto &&[key, node] : table) {
            const std::string k(key.str());
            if (k == "name") {
                if (const auto name = node.value_exact<std::string>()) {
                    t.name = *name;
                    if (t.name.empty()) error(node, "a test's name is empty");
                    // One line each in the runner's output: no line end, no tab.
                    if (std::any_of(t.name.begin(), t.name.end(),
                                    [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
                        error(node, "a test's name is one line of text, without control "
                                    "characters");
                } else
                    error(node, "name is a text, not " + kindOf(node));
            } else if (k == "points") {
                const std::optional<double> p = node.value<double>();
                // Infinity and NaN are refused along with negative values.
                if (!p || !std::isfinite(*p) || *p < 0)
                    error(node, "points is a number, 0 or more, not " + kindOf(node));
                else
                    t.points = *p;
            } else if (k == "input") {
                if (const auto text = node.value_exact<std::string>())
                    t.input = *text;
                else
                    error(node, "input is a text, not " + kindOf(node));
            } else if (k == "output") {
                output = &node;
                if (const auto text = node.value_exact<std::string>())
                    t.output = *text;
                else
                    error(node, "output is a text, not " + kindOf(node));
            } else if (k == "output-match") {
                match = &node;
                const auto text = node.value_exact<std::string>();
                if (text && *text == "exact")
                    t.outputMatch = OutputMatch::Exact;
                else if (text && *text == "trim")
                    t.outputMatch = OutputMatch::Trim;
                else if (text && *text == "regex")
                    t.outputMatch = OutputMatch::Regex;
                else
                    error(node,
                          "output-match is \"exact\", \"trim\" or \"regex\", not " + kindOf(node));
            } else if (k == "exit") {
                const auto v = node.value_exact<int64_t>();
                if (!v)
                    error(node, "exit is an integer, not " + kindOf(node));
                else if (!fitsWord(*v))
                    error(node, "exit " + std::to_string(*v) + " is out of range: a 32-bit status");
                else
                    t.exit = *v;
            } else if (k == "registers" || k == "initial-registers") {
                registerTable(node, k, k == "registers" ? t.registers : t.initialRegisters);
            } else if (k == "memory") {
                memoryTable(node, t.memory);
            } else if (k == "steps") {
                t.steps = count(node, "steps");
            } else if (k == "hidden") {
                if (const auto b = node.value_exact<bool>())
                    t.hidden = *b;
                else
                    error(node, "hidden is true or false, not " + kindOf(node));
            } else {
                error(key, "unknown key '" + k + "' in a test (a test has " + testKeys + ")");
            }
        }
        if (!table.contains("name")) error(t.line, "a test without a name");
        // Cross-key checks run after the loop, once every key has been seen.
        if (match && !output) error(*match, "output-match without output");
        if (output && t.output && t.outputMatch == OutputMatch::Regex) {
            // Validated as written; outputDifference adds the anchoring when it matches.
            const QRegularExpression re(QString::fromStdString(*t.output));
            if (!re.isValid())
                error(*output, "output: bad regular expression at character " +
                                   std::to_string(re.patternErrorOffset()) + ": " +
                                   re.errorString().toStdString());
        }
        if (!t.name.empty()) {
            // The map keeps the line of the first test with each name; empty names are skipped,
            // having already been reported.
            const auto [at, fresh] = names.emplace(t.name, t.line);
            if (!fresh)
                error(t.line, "a second test named '" + t.name + "' (the first is at line " +
                                  std::to_string(at->second) + ")");
        }
        // A test is kept even when it has errors, so later checks can still see it.
        result.file.tests.push_back(std::move(t));
    }

    // `word` is true for registers, where a text names a symbol; for memory a text is a string
    // whose end is its NUL, so a NUL inside it is refused.
    std::optional<Value> value(const toml::node &node, const std::string &what, bool word) {
        if (const auto v = node.value_exact<int64_t>()) {
            if (!fitsWord(*v)) {
                error(node, what + ": " + std::to_string(*v) +
                                " is out of range: a 32-bit value, -2147483648 to 4294967295");
                return std::nullopt;
            }
            return Value{false, *v, {}};
        }
        if (const auto text = node.value_exact<std::string>()) {
            if (!word && text->find('\0') != std::string::npos) {
                error(node, what + ": a string in memory ends at its NUL; this text holds one");
                return std::nullopt;
            }
            return Value{true, 0, *text};
        }
        error(node, what +
                        (word ? " is an integer or a symbol's name, not "
                              : " is an integer (a 32-bit word) or a text (a NUL-terminated "
                                "string), not ") +
                        kindOf(node));
        return std::nullopt;
    }

    void registerTable(const toml::node &node, const std::string &what,
                       std::vector<RegisterValue> &into) {
        const toml::table *table = node.as_table();
        if (!table)
            return error(node, what + " is a table of registers and values, not " + kindOf(node));
        for (auto &&[key, v] : *table) {
            const std::string name(key.str());
            const std::optional<int> reg = registerNamed(name);
            if (!reg) {
                error(key, what + ": '" + name +
                               "' is not a register (zero, ra, sp, gp, tp, t0-t6, s0-s11, "
                               "a0-a7, fp, or x0 to x31)");
                continue;
            }
            // x0 can be expected but not set.
            if (*reg == 0 && what == "initial-registers") {
                error(key, what + ": " + name + " is always 0 and cannot be set");
                continue;
            }
            if (const std::optional<Value> val = value(v, what + ' ' + name, true))
                into.push_back({*reg, name, *val, lineOf(key), columnOf(key)});
        }
    }

    void memoryTable(const toml::node &node, std::vector<MemoryValue> &into) {
        const toml::table *table = node.as_table();
        if (!table)
            return error(node, "memory is a table of symbols or hex addresses and values, not " +
                                   kindOf(node));
        for (auto &&[key, v] : *table) {
            const std::string where(key.str());
            if (const std::optional<Value> val = value(v, "memory " + where, false))
                into.push_back({where, *val, lineOf(key), columnOf(key)});
        }
    }
};

} // namespace

ReadResult parseTestFile(std::string_view text, const std::string &name) {
    ReadResult result;
    result.file.name = name;
    toml::table root;
    try {
        // On a parse failure the file gets a single error at its line, and Reader never runs.
        root = toml::parse(text, name);
    } catch (const toml::parse_error &e) {
        result.errors.push_back(
            {name, int64_t(e.source().begin.line), "not TOML: " + std::string(e.description())});
        return result;
    }
    Reader(result).file(root);
    // A table's keys come back sorted by name: the file's order is the lines'.
    const auto byLine = [](const auto &a, const auto &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    };
    // Stable, so errors at the same position stay in the order they were found.
    std::stable_sort(result.errors.begin(), result.errors.end(), byLine);
    for (Test &t : result.file.tests) {
        std::stable_sort(t.registers.begin(), t.registers.end(), byLine);
        std::stable_sort(t.initialRegisters.begin(), t.initialRegisters.end(), byLine);
        std::stable_sort(t.memory.begin(), t.memory.end(), byLine);
    }
    return result;
}

ReadResult readTestFile(const std::string &path, const std::string &name) {
    ReadResult result;
    result.file.name = name;
    const auto refuse = [&](std::string message) {
        result.errors.push_back({name, 0, std::move(message)});
        // Returns a copy of the result holding this one error.
        return result;
    };
    // Only a regular file: a FIFO or a device may never end.
    struct stat st {};
    // Checked before opening, since opening a FIFO can block and reading a device may never end.
    if (::stat(path.c_str(), &st) != 0)
        return refuse(std::string("cannot read it: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (st.st_size > maxTestFileSize) return refuse("larger than 16 MiB: not a test file");
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return refuse(std::string("cannot read it: ") + std::strerror(errno));
    std::string text;
    char buffer[65536];
    size_t n;
    // Reading stops once the text passes the cap, which catches a file that grew after stat; the
    // check after the loop then refuses it.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 &&
           int64_t(text.size()) <= maxTestFileSize)
        text.append(buffer, n);
    // errno is read before fclose can change it; EIO is used when the failure leaves errno at 0.
    const int failure = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    if (failure != 0) return refuse(std::string("cannot read it: ") + std::strerror(failure));
    if (int64_t(text.size()) > maxTestFileSize)
        return refuse("larger than 16 MiB: not a test file");
    return parseTestFile(text, name);
}

} // namespace grading
