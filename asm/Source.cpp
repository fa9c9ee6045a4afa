// Reading the source as GNU as reads it: line by line from a stack of
// frames (the source, included files, the lines a macro call or a repetition
// makes), with conditionals deciding which lines count. Macros expand as
// text, the way GNU as's macro.c substitutes \arg, \@ and \().
#include "Parser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace assembler {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

size_t skipWhite(std::string_view s, size_t i) {
    while (i < s.size() && blank(s[i]))
        ++i;
    return i;
}

// GNU as's sb_skip_comma: blanks, at most one comma, blanks.
size_t skipComma(std::string_view s, size_t i) {
    i = skipWhite(s, i);
    if (i < s.size() && s[i] == ',') i = skipWhite(s, i + 1);
    return i;
}

std::string_view trimmed(std::string_view s) {
    s.remove_prefix(std::min(skipWhite(s, 0), s.size()));
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A name at s[i] (get_token); empty when none starts there.
std::string_view token(std::string_view s, size_t &i) {
    const size_t start = i;
    if (i < s.size() && isNameStart(s[i])) {
        ++i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
    }
    return s.substr(start, i - start);
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// One argument of a macro call or .irp (get_any_string): a quoted string
// without its quotes, else up to a blank or comma outside brackets.
size_t anyString(std::string_view s, size_t i, std::string &out) {
    out.clear();
    i = skipWhite(s, i);
    if (i >= s.size()) return i;
    if (s[i] == '"') {
        for (++i; i < s.size(); ++i) {
            if (s[i] == '"') {
                if (s[i - 1] == '\\') {
                    out += '"';
                    continue;
                }
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    out += s[++i];
                    continue;
                }
                return i + 1;
            }
            out += s[i];
        }
        return i;
    }
    int depth = 0;
    while (i < s.size() && (depth > 0 || !blank(s[i])) && s[i] != ',') {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            out += s[i++];
            while (i < s.size() && s[i] != c)
                out += s[i++];
            if (i >= s.size()) return i;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        }
        out += s[i++];
    }
    return i;
}

// The directive a raw line starts with, after any labels, in lower case.
std::string leadingDirective(std::string_view raw) {
    size_t i = skipWhite(raw, 0);
    for (;;) {
        size_t j = i;
        const std::string_view name = token(raw, j);
        if (name.empty() || name[0] == '.' || j >= raw.size() || raw[j] != ':') break;
        i = skipWhite(raw, j + 1);
    }
    if (i >= raw.size() || raw[i] != '.') return {};
    size_t j = i;
    return lowered(token(raw, j));
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '"' || c == ';' || c == ')' || c == '(';
}

} // namespace

// ---- The frames ------------------------------------------------------------

bool Parser::nextLine(Frame &f, std::string_view &raw) {
    if (f.rounds && f.nextRound < f.rounds->size() && f.pos == (*f.rounds)[f.nextRound]) {
        f.line = f.firstLine - 1; // the next round of .irp
        ++f.nextRound;
    }
    size_t eol = f.text.find('\n', f.pos);
    if (eol == std::string_view::npos) eol = f.text.size();
    raw = f.text.substr(f.pos, eol - f.pos);
    f.pos = eol + 1;
    ++f.line;
    return true;
}

// The source's own lines, while nothing else is being read: most sources
// never leave this loop.
void Parser::readSource() {
    Frame &f = frames[0];
    const std::string_view text = f.text;
    readFrame = 0;
    while (f.pos <= text.size() && !ended) {
        size_t eol = text.find('\n', f.pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view raw = text.substr(f.pos, eol - f.pos);
        f.pos = eol + 1;
        line = ++f.line;
        // Most lines hold one statement and nothing to clean.
        if (!f.inComment && std::none_of(raw.begin(), raw.end(), [](char c) {
                return c == '#' || c == '"' || c == '\'' || c == ';' || c == '/';
            }))
            statement(raw);
        else
            sourceLine(raw);
        if (pending.kind != Body::None) {
            readFrame = 0;
            collectBody();
        }
        if (frames.size() != 1) return; // f is gone with a push
    }
}

void Parser::readFrames() {
    while (!frames.empty() && !ended) {
        if (frames.size() == 1 && !frames[0].ends()) {
            readSource();
            continue;
        }
        const size_t k = frames.size() - 1;
        Frame &f = frames[k];
        if (f.ends()) {
            if (f.roundsLeft > 0) { // .rept: the same text again
                --f.roundsLeft;
                f.pos = 0;
                f.line = f.firstLine - 1;
                if (f.text.empty()) expandedLines += 1;
                if (expandedLines > maxExpandedLines) stopExpansion({}, k, f.firstLine - 1);
                continue;
            }
            endFrame();
            continue;
        }
        std::string_view raw;
        nextLine(f, raw);
        if (k == 0) {
            line = f.line;
        } else if (f.kind != Frame::Kind::File && ++expandedLines > maxExpandedLines) {
            stopExpansion({}, k, f.line);
            return;
        }
        readFrame = k;
        const size_t before = p.errors.size();
        const int fileLine = f.line;
        sourceLine(raw);
        if (k > 0 && p.errors.size() > before) {
            placeErrors(before, k, fileLine);
            // An expansion can repeat a bad line without end: enough is said.
            if (p.errors.size() > maxExpansionErrors) {
                stopExpansion("too many errors (more than " + std::to_string(maxExpansionErrors) +
                                  "): the rest of the expansion is not read",
                              k, fileLine);
                return;
            }
        }
        if (pending.kind != Body::None) {
            readFrame = k;
            collectBody();
        }
    }
}

void Parser::pushFrame(Frame frame) {
    frame.conditions = conditions.size();
    if (frame.owned) expansionBytes += frame.owned->size();
    if (frame.kind == Frame::Kind::Macro) ++macroDepth;
    frames.push_back(std::move(frame));
}

void Parser::endFrame() {
    Frame &f = frames.back();
    if (f.kind == Frame::Kind::Macro) {
        --macroDepth;
        if (conditions.size() > f.conditions) {
            const Condition &c = conditions[f.conditions];
            errorAt(c.frame < frames.size() ? c.frame : frames.size() - 1, c.fileLine,
                    "end of macro inside conditional");
            errorAt(frames.size() - 1 > 0 ? frames.size() - 2 : 0, f.callLine,
                    "here is the start of the unterminated conditional");
            conditions.resize(f.conditions);
            skipping = !conditions.empty() && !conditions.back().active;
        }
    }
    if (f.owned) expansionBytes -= f.owned->size();
    frames.pop_back();
}

// Past a bound: the error at the line that began it, and nothing more read.
void Parser::stopExpansion(std::string message, size_t frame, int fileLine) {
    if (message.empty())
        message = "expansion too large: more than " + std::to_string(maxExpandedLines) +
                  " lines from macros and repetitions";
    errorAt(frame, fileLine, std::move(message));
    frames.clear();
    conditions.clear(); // left open by the stop, not by the source
    skipping = false;
    ended = true;
}

void Parser::errorAt(size_t frame, int fileLine, std::string message) {
    const size_t before = p.errors.size();
    if (frame == 0) {
        p.error(fileLine, std::move(message));
        return;
    }
    p.error(line, std::move(message));
    placeErrors(before, frame, fileLine);
}

void Parser::placeErrors(size_t from, size_t frame, int fileLine) {
    if (frames.empty()) return;
    if (frame >= frames.size()) frame = frames.size() - 1;
    ErrorPlace place;
    place.file = files[size_t(frames[frame].file)].shown;
    place.line = fileLine;
    for (size_t j = frame + 1; j-- > 0;)
        if (frames[j].kind == Frame::Kind::Macro)
            place.calledFrom.emplace_back(files[size_t(frames[j].callFile)].shown,
                                          frames[j].callLine);
    p.places.push_back(std::move(place));
    for (size_t i = from; i < p.errors.size(); ++i)
        if (p.errors[i].place < 0) p.errors[i].place = int32_t(p.places.size() - 1);
}

// ---- Bodies: .macro, .rept, .irp, .irpc ---------------------------------------

void Parser::doMacro(std::string_view args, int kind) {
    pending.kind = Body(kind);
    pending.args = std::string(args);
    pending.fileLine = frames[readFrame].line;
    pending.count = 0;
    if (Body(kind) != Body::Repeat) return;
    size_t pos = 0;
    const Expr e = expression(args, pos, true);
    if (!e.isConstant()) {
        p.error(line, "bad or irreducible absolute expression");
        return;
    }
    if (!expectEnd(args, pos)) return;
    if (e.value < 0) {
        p.error(line, "negative count for REPT - ignored");
        return;
    }
    pending.count = uint64_t(e.value);
}

// The lines up to the matching .endm or .endr, then what they are for.
void Parser::collectBody() {
    const PendingBody job = std::move(pending);
    pending = PendingBody{};
    const size_t k = readFrame;
    Frame &f = frames[k];
    const bool isMacro = job.kind == Body::Macro;
    const int firstLine = f.line + 1;
    std::string body;
    int depth = 0;
    bool closed = false, rarsEnd = false;
    while (!f.ends()) {
        std::string_view raw;
        nextLine(f, raw);
        if (k == 0) line = f.line;
        const std::string d = leadingDirective(raw);
        if (isMacro ? d == ".macro" : (d == ".rept" || d == ".irp" || d == ".irpc")) {
            ++depth;
        } else if (d == (isMacro ? ".endm" : ".endr") ||
                   (isMacro && dialect == Dialect::Rars && d == ".end_macro")) {
            if (depth == 0) {
                closed = true;
                rarsEnd = d == ".end_macro";
                break;
            }
            --depth;
        }
        body += raw;
        body += '\n';
    }
    if (!closed) {
        switch (job.kind) {
        case Body::Macro: {
            size_t i = skipWhite(job.args, 0);
            errorAt(k, job.fileLine,
                    "unexpected end of file in macro `" + lowered(token(job.args, i)) +
                        "' definition");
            break;
        }
        case Body::Repeat: errorAt(k, f.line, "REPT without ENDR"); break;
        default: errorAt(k, job.fileLine, "unexpected end of file in irp or irpc"); break;
        }
        return;
    }
    std::string spaced;
    if (job.kind == Body::Irp || job.kind == Body::Irpc) {
        scrubStatement(".irp " + job.args, spaced);
        spaced.erase(0, std::min<size_t>(5, spaced.size()));
    }
    std::string_view args = spaced.empty() ? std::string_view(job.args) : spaced;
    std::optional<std::string> gnuArgs;
    if (isMacro && dialect == Dialect::Rars) {
        gnuArgs = rarsMacro(k, firstLine, args, rarsEnd, body);
        if (gnuArgs) args = *gnuArgs;
    }
    if (job.kind == Body::Repeat) {
        if (job.count == 0) return;
        const uint64_t lines =
            std::max<uint64_t>(1, uint64_t(std::count(body.begin(), body.end(), '\n')));
        if (job.count > maxExpandedLines || job.count * lines > maxExpandedLines - expandedLines) {
            stopExpansion({}, k, job.fileLine);
            return;
        }
        Frame r;
        r.kind = Frame::Kind::Repeat;
        r.owned = std::make_shared<const std::string>(std::move(body));
        r.text = *r.owned;
        r.file = f.file;
        r.firstLine = firstLine;
        r.line = firstLine - 1;
        r.roundsLeft = job.count - 1;
        pushFrame(std::move(r));
        return;
    }
    if (job.kind == Body::Irp || job.kind == Body::Irpc) {
        size_t i = skipWhite(args, 0);
        const std::string_view name = token(args, i);
        if (name.empty()) {
            errorAt(k, job.fileLine, "missing model parameter");
            return;
        }
        const std::vector<Formal> formals{{std::string(name), {}, Formal::Kind::Plain}};
        std::vector<std::string> value(1);
        auto text = std::make_shared<std::string>();
        auto rounds = std::make_shared<std::vector<size_t>>();
        const auto round = [&] {
            if (!text->empty()) rounds->push_back(text->size());
            expandBody(body, formals, value, *text);
            return text->size() <= maxExpansionBytes;
        };
        i = skipComma(args, i);
        bool fits = true;
        if (i >= args.size()) {
            fits = round();
        } else if (job.kind == Body::Irp) {
            while (i < args.size() && fits) {
                i = anyString(args, i, value[0]);
                fits = round();
                i = skipComma(args, i);
            }
        } else {
            bool inQuotes = false;
            if (args[i] == '"') {
                inQuotes = true;
                ++i;
            }
            while (i < args.size() && fits) {
                if (args[i] == '"') {
                    inQuotes = !inQuotes;
                    const size_t next = skipWhite(args, i + 1);
                    if (next >= args.size()) break;
                }
                value[0].assign(1, args[i++]);
                fits = round();
                if (!inQuotes) i = skipWhite(args, i);
            }
        }
        if (!fits || expansionBytes + text->size() > maxExpansionBytes) {
            stopExpansion("expansion too large: more than " +
                              std::to_string(maxExpansionBytes >> 20) +
                              " MiB of text from macros and repetitions",
                          k, job.fileLine);
            return;
        }
        Frame r;
        r.kind = Frame::Kind::Repeat;
        r.owned = std::move(text);
        r.text = *r.owned;
        r.rounds = std::move(rounds);
        r.file = f.file;
        r.firstLine = firstLine;
        r.line = firstLine - 1;
        pushFrame(std::move(r));
        return;
    }
    // .macro NAME [,] FORMALS: GNU as's define_macro and do_formals.
    size_t i = skipWhite(args, 0);
    Macro m;
    m.rars = gnuArgs.has_value();
    m.name = lowered(token(args, i));
    if (m.name.empty()) {
        errorAt(k, job.fileLine, "Missing macro name");
        return;
    }
    i = skipWhite(args, i);
    if (i < args.size() && args[i] == ',') i = skipWhite(args, i + 1);
    while (i < args.size()) {
        Formal formal;
        formal.name = std::string(token(args, i));
        if (formal.name.empty()) break;
        i = skipWhite(args, i);
        if (i < args.size() && args[i] == ':') {
            i = skipWhite(args, i + 1);
            const std::string_view qualifier = token(args, i);
            if (qualifier.empty())
                errorAt(k, job.fileLine,
                        "Missing parameter qualifier for `" + formal.name + "' in macro `" +
                            m.name + "'");
            else if (qualifier == "req")
                formal.kind = Formal::Kind::Required;
            else if (qualifier == "vararg")
                formal.kind = Formal::Kind::Vararg;
            else
                errorAt(k, job.fileLine,
                        "`" + std::string(qualifier) +
                            "' is not a valid parameter qualifier for `" + formal.name +
                            "' in macro `" + m.name + "'");
            i = skipWhite(args, i);
        }
        if (i < args.size() && args[i] == '=') {
            i = skipWhite(args, anyString(args, i + 1, formal.fallback));
            if (formal.kind == Formal::Kind::Required) formal.fallback.clear();
        }
        if (std::any_of(m.formals.begin(), m.formals.end(),
                        [&](const Formal &other) { return other.name == formal.name; }))
            errorAt(k, job.fileLine,
                    "A parameter named `" + formal.name + "' already exists for macro `" + m.name +
                        "'");
        const bool last = formal.kind == Formal::Kind::Vararg;
        m.formals.push_back(std::move(formal));
        if (last) break;
        const size_t before = i;
        i = skipComma(args, i);
        if (i != before && i >= args.size()) break;
    }
    if (macros.count(m.name)) {
        errorAt(k, job.fileLine, "Macro `" + m.name + "' was already defined");
        return;
    }
    m.body = std::make_shared<const std::string>(std::move(body));
    m.file = f.file;
    m.line = firstLine;
    std::string name = m.name;
    macros.emplace(std::move(name), std::move(m));
}

void Parser::doPurgeMacro(std::string_view args, int) {
    size_t i = skipWhite(args, 0);
    for (;;) {
        const std::string_view name = token(args, i);
        if (name.empty()) {
            p.error(line, "expected symbol name");
            return;
        }
        macros.erase(lowered(name)); // GNU as only warns of one it does not know
        i = skipWhite(args, i);
        if (i >= args.size() || args[i] != ',') break;
        i = skipWhite(args, i + 1);
    }
    expectEnd(args, i);
}

void Parser::doExitMacro(std::string_view, int) {
    // GNU as warns of an .exitm outside a macro and goes on.
    const auto macro = std::find_if(frames.rbegin(), frames.rend(),
                                    [](const Frame &f) { return f.kind == Frame::Kind::Macro; });
    if (macro == frames.rend()) return;
    const size_t keep = size_t(frames.rend() - macro) - 1;
    conditions.resize(frames[keep].conditions);
    skipping = !conditions.empty() && !conditions.back().active;
    while (frames.size() > keep) {
        if (frames.back().kind == Frame::Kind::Macro) --macroDepth;
        if (frames.back().owned) expansionBytes -= frames.back().owned->size();
        frames.pop_back();
    }
}

// A RARS macro, `.macro name(%a, %b)` ... `.end_macro`, as GNU as's: the
// arguments of its definition (`name a, b`) returned (nothing for one in
// GNU as's form ending with .endm), `%a` in its body made
// `\a`, and the labels it defines made its own at each call (`loop` becomes
// `loop_M\@`), as RARS keeps them apart.
std::optional<std::string> Parser::rarsMacro(size_t frame, int firstLine, std::string_view args,
                                             bool rarsEnd, std::string &body) {
    size_t i = skipWhite(args, 0);
    const std::string_view name = token(args, i);
    size_t j = skipWhite(args, i);
    const bool rarsForm = rarsEnd || (j < args.size() && (args[j] == '(' || args[j] == '%'));
    if (!rarsForm || name.empty()) return std::nullopt;
    const size_t errorsBefore = p.errors.size();
    std::string gnu(name);
    std::vector<std::string> formals;
    if (j < args.size() && args[j] == '(') ++j;
    for (;;) {
        j = skipWhite(args, j);
        while (j < args.size() && args[j] == ',')
            j = skipWhite(args, j + 1);
        if (j >= args.size()) break;
        if (args[j] == ')') {
            if (skipWhite(args, j + 1) < args.size())
                errorAt(frame, firstLine - 1,
                        "junk after `)' in the definition of macro `" + lowered(name) + "'");
            break;
        }
        size_t at = j;
        if (args[at] == '%') ++at;
        const std::string_view formal = token(args, at);
        if (args[j] != '%' || formal.empty()) {
            errorAt(frame, firstLine - 1,
                    "a parameter of macro `" + lowered(name) + "' is written %name, not `" +
                        std::string(args.substr(j, std::max<size_t>(at - j, 1))) + "'");
            break;
        }
        gnu += formals.empty() ? " " : ", ";
        gnu += formal;
        formals.emplace_back(formal);
        j = at;
    }
    // The labels the body defines, at the start of a line.
    std::vector<std::string_view> labels;
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        const std::string_view text(body.data() + start, end - start);
        size_t k = skipWhite(text, 0);
        const std::string_view label = token(text, k);
        if (!label.empty() && k < text.size() && text[k] == ':') labels.push_back(label);
        start = end + 1;
    }
    std::string out;
    out.reserve(body.size());
    int bodyLine = firstLine;
    for (size_t k = 0; k < body.size();) {
        const char c = body[k];
        if (c == '\n') ++bodyLine;
        if (c == '#') {
            const size_t end = std::min(body.find('\n', k), body.size());
            out.append(body, k, end - k);
            k = end;
            continue;
        }
        if (c == '"') {
            const size_t start = k;
            for (++k; k < body.size() && body[k] != '"' && body[k] != '\n'; ++k)
                if (body[k] == '\\') ++k;
            k = std::min(k + 1, body.size());
            out.append(body, start, k - start);
            continue;
        }
        if (c == '%') {
            size_t at = k + 1;
            const std::string_view word = token(body, at);
            if (std::find(formals.begin(), formals.end(), word) != formals.end()) {
                out += '\\';
                out += word;
                k = at;
                continue;
            }
            // %hi(...), %lo(...) and the like stay.
            if (!word.empty() &&
                (skipWhite(body, at) >= body.size() || body[skipWhite(body, at)] != '(')) {
                std::string known;
                for (const std::string &f : formals)
                    known += (known.empty() ? "%" : ", %") + f;
                errorAt(
                    frame, bodyLine,
                    "unknown macro parameter `%" + std::string(word) + "' in macro `" +
                        lowered(name) + "' (" +
                        (known.empty() ? std::string("it has none") : "its parameters: " + known) +
                        ")");
            }
            out += c;
            ++k;
            continue;
        }
        if (isNameStart(c) && (k == 0 || !isNameChar(body[k - 1]))) {
            size_t at = k;
            const std::string_view word = token(body, at);
            out.append(word);
            if (std::find(labels.begin(), labels.end(), word) != labels.end()) out += "_M\\@";
            k = at;
            continue;
        }
        out += c;
        ++k;
    }
    // A definition in error makes nothing where it is called: its error is said once.
    body = p.errors.size() == errorsBefore ? std::move(out) : std::string();
    return gnu;
}

// ---- Macro calls ---------------------------------------------------------------

// GNU as's macro_expand_body: \NAME and &NAME of a parameter become its value
// (else stay), \@ the count of macro calls so far, \(...) its contents.
void Parser::expandBody(std::string_view body, const std::vector<Formal> &formals,
                        const std::vector<std::string> &values, std::string &out) const {
    const auto valueOf = [&](std::string_view name) -> const std::string * {
        for (size_t j = 0; j < formals.size(); ++j)
            if (formals[j].name == name)
                return values[j].empty() ? &formals[j].fallback : &values[j];
        return nullptr;
    };
    // Past the bound the caller refuses it: no need to go on.
    for (size_t i = 0; i < body.size() && out.size() <= maxExpansionBytes;) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            ++i;
            if (body[i] == '(') {
                for (++i; i < body.size() && body[i] != ')';)
                    out += body[i++];
                if (i < body.size()) ++i;
                continue;
            }
            if (body[i] == '@') {
                out += std::to_string(macroCalls);
                ++i;
                continue;
            }
            if (body[i] == '&') {
                out += "\\&";
                ++i;
                continue;
            }
            const std::string_view name = token(body, i);
            if (const std::string *v = name.empty() ? nullptr : valueOf(name)) {
                out += *v;
            } else {
                out += '\\';
                out += name;
            }
            continue;
        }
        if (c == '&') {
            ++i;
            const std::string_view name = token(body, i);
            if (const std::string *v = name.empty() ? nullptr : valueOf(name)) {
                out += *v;
            } else {
                out += '&';
                out += name;
            }
            continue;
        }
        out += c;
        ++i;
    }
}

// A call of a macro defined earlier, with GNU as's reading of its
// arguments (macro_expand): positional, then NAME=VALUE.
bool Parser::callMacro(std::string_view name, std::string_view args) {
    if (name.empty()) return false;
    const auto found = macros.find(lowered(name));
    if (found == macros.end()) return false;
    const Macro &m = found->second;
    // RARS calls a macro as name(a, b).
    if (dialect == Dialect::Rars) {
        const std::string_view inside = trimmed(args);
        if (inside.size() >= 2 && inside.front() == '(' && inside.back() == ')')
            args = inside.substr(1, inside.size() - 2);
    }
    // GNU as reads the arguments with its spacing: "1 + 2" is one.
    std::string spaced;
    scrubStatement("m " + std::string(args), spaced);
    args = std::string_view(spaced).substr(std::min<size_t>(2, spaced.size()));
    if (macroDepth >= maxMacroDepth) {
        stopExpansion("macros nested too deeply", readFrame, frames[readFrame].line);
        return true;
    }
    std::vector<std::string> values(m.formals.size());
    size_t i = skipWhite(args, 0);
    size_t next = 0;
    bool keyword = false;
    std::string failure;
    const auto formalNamed = [&](std::string_view n) {
        for (size_t j = 0; j < m.formals.size(); ++j)
            if (m.formals[j].name == n) return int(j);
        return -1;
    };
    while (i < args.size()) {
        size_t scan = i;
        while (scan < args.size() && !isSeparator(args[scan]) && args[scan] != '=')
            ++scan;
        if (scan < args.size() && args[scan] == '=') {
            keyword = true;
            const std::string_view formal = args.substr(i, scan - i);
            const int j = formalNamed(formal);
            if (j < 0) {
                p.error(line, "Parameter named `" + std::string(formal) +
                                  "' does not exist for macro `" + m.name + "'");
                std::string ignored;
                i = anyString(args, i + 1, ignored);
            } else {
                i = anyString(args, scan + 1, values[size_t(j)]);
            }
        } else {
            if (keyword) {
                failure = "can't mix positional and keyword arguments";
                break;
            }
            if (next >= m.formals.size()) {
                failure = "too many positional arguments";
                break;
            }
            if (m.formals[next].kind == Formal::Kind::Vararg) {
                values[next] = std::string(args.substr(i));
                i = args.size();
            } else {
                i = anyString(args, i, values[next]);
            }
            ++next;
        }
        i = skipComma(args, i);
    }
    if (m.rars && (!failure.empty() || next != m.formals.size())) {
        // RARS wants every argument, and no more.
        std::string formals;
        for (const Formal &f : m.formals)
            formals += (formals.empty() ? "%" : ", %") + f.name;
        failure = "macro `" + m.name + "' takes " + std::to_string(m.formals.size()) +
                  " argument(s)" + (formals.empty() ? "" : " (" + formals + ")") + ", given " +
                  (failure.empty() ? std::to_string(next) : std::string("more"));
    }
    auto text = std::make_shared<std::string>();
    if (failure.empty()) {
        for (size_t j = 0; j < m.formals.size(); ++j)
            if (m.formals[j].kind == Formal::Kind::Required && values[j].empty())
                p.error(line, "Missing value for required parameter `" + m.formals[j].name +
                                  "' of macro `" + m.name + "'");
        expandBody(*m.body, m.formals, values, *text);
    } else {
        p.error(line, failure);
    }
    ++macroCalls;
    if (expansionBytes + text->size() > maxExpansionBytes) {
        stopExpansion("expansion too large: more than " + std::to_string(maxExpansionBytes >> 20) +
                          " MiB of text from macros and repetitions",
                      readFrame, frames[readFrame].line);
        return true;
    }
    Frame r;
    r.kind = Frame::Kind::Macro;
    r.owned = std::move(text);
    r.text = *r.owned;
    r.file = m.file;
    r.firstLine = m.line;
    r.line = m.line - 1;
    r.callFile = frames[readFrame].file;
    r.callLine = frames[readFrame].line;
    pushFrame(std::move(r));
    return true;
}

// ---- Conditionals ---------------------------------------------------------------

// kind: 0 .if, 1 .ifb, 2 .ifc, 3 .ifdef, 4 .ifeq, 5 .ifeqs, 6 .ifge, 7 .ifgt,
// 8 .ifle, 9 .iflt, 10 .ifnb, 11 .ifnc, 12 .ifndef, 13 .ifne, 14 .ifnes
bool Parser::conditionHolds(int kind, std::string_view args, bool &valid) {
    valid = true;
    size_t pos = 0;
    switch (kind) {
    case 1:
    case 10: return (skipWhite(args, 0) >= args.size()) == (kind == 1);
    case 2:
    case 11: {
        // GNU as's get_mri_string: up to the comma, trailing blanks dropped.
        const size_t comma = args.find(',');
        if (comma == std::string_view::npos) {
            p.error(line, "bad format for ifc or ifnc");
            valid = false;
            return false;
        }
        return (trimmed(args.substr(0, comma)) == trimmed(args.substr(comma + 1))) == (kind == 2);
    }
    case 3:
    case 12: {
        const std::string_view name = symbolName(args, pos);
        if (name.empty()) {
            p.error(line, std::string("invalid identifier for \"") +
                              (kind == 3 ? ".ifdef" : ".ifndef") + "\"");
            valid = false;
            return false;
        }
        if (!expectEnd(args, pos)) {
            valid = false;
            return false;
        }
        const int32_t id = p.findSymbol(name);
        const bool defined = id >= 0 && p.symbols[size_t(id)].kind != Symbol::Kind::Undefined;
        return defined == (kind == 3);
    }
    case 5:
    case 14: {
        std::string strings[2];
        for (int n = 0; n < 2; ++n) {
            pos = skipWhite(args, pos);
            if (pos >= args.size() || args[pos] != '"') {
                p.error(line, n == 0 ? "missing string" : ".ifeqs syntax error");
                valid = false;
                return false;
            }
            for (++pos; pos < args.size() && args[pos] != '"';) {
                char c = args[pos++];
                if (c == '\\' && pos < args.size()) c = escapedChar(args, pos);
                strings[n] += c;
            }
            ++pos;
            pos = skipWhite(args, pos);
            if (n == 0) {
                if (pos >= args.size() || args[pos] != ',') {
                    p.error(line, ".ifeqs syntax error");
                    valid = false;
                    return false;
                }
                ++pos;
            }
        }
        if (!expectEnd(args, pos)) {
            valid = false;
            return false;
        }
        return (strings[0] == strings[1]) == (kind == 5);
    }
    default: break;
    }
    const Expr e = expression(args, pos, true);
    if (!e.isConstant()) {
        p.error(line, "non-constant expression in \".if\" statement");
        valid = false;
        return false;
    }
    if (!expectEnd(args, pos)) return false;
    switch (kind) {
    case 4: return e.value == 0;
    case 6: return e.value >= 0;
    case 7: return e.value > 0;
    case 8: return e.value <= 0;
    case 9: return e.value < 0;
    default: return e.value != 0;
    }
}

void Parser::doIf(std::string_view args, int kind) {
    if ((kind == 3 || kind == 12) && !skipping) {
        size_t pos = 0;
        const std::string_view name = symbolName(args, pos);
        if (name.empty() || !isNameStart(name[0])) {
            // GNU as opens no conditional then.
            p.error(line, std::string("invalid identifier for \"") +
                              (kind == 3 ? ".ifdef" : ".ifndef") + "\"");
            return;
        }
    }
    Condition c{false, true,      false, false, frames[readFrame].file, frames[readFrame].line,
                line,  readFrame, 0,     0};
    if (!skipping) {
        bool valid = true;
        c.active = conditionHolds(kind, args, valid);
        if (!valid && (kind == 5 || kind == 14)) return; // GNU as opens none then
        c.taken = c.active;
        c.outer = true;
    }
    conditions.push_back(c);
    skipping = !c.active;
}

void Parser::doElseIf(std::string_view args, int) {
    if (conditions.empty()) {
        p.error(line, "\".elseif\" without matching \".if\"");
        return;
    }
    Condition &c = conditions.back();
    if (c.sawElse) p.error(line, "\".elseif\" after \".else\"");
    if (c.outer && !c.taken) {
        bool valid = true;
        c.active = conditionHolds(0, args, valid);
        c.taken = c.active;
    } else {
        c.active = false;
    }
    skipping = !c.active;
}

void Parser::doElse(std::string_view args, int) {
    if (conditions.empty()) {
        p.error(line, "\".else\" without matching \".if\"");
        return;
    }
    Condition &c = conditions.back();
    if (c.sawElse) {
        errorAt(c.frame < frames.size() ? c.frame : readFrame, c.fileLine,
                "here is the previous \".if\"");
        errorAt(c.elseFrame < frames.size() ? c.elseFrame : readFrame, c.elseFileLine,
                "here is the previous \".else\"");
        p.error(line, "duplicate \".else\"");
    }
    c.sawElse = true;
    c.elseFrame = readFrame;
    c.elseFileLine = frames[readFrame].line;
    c.active = c.outer && !c.taken;
    c.taken = true;
    skipping = !c.active;
    if (!skipping) expectEnd(args, 0);
}

void Parser::doEndIf(std::string_view args, int) {
    if (conditions.empty()) {
        p.error(line, "\".endif\" without \".if\"");
        return;
    }
    conditions.pop_back();
    skipping = !conditions.empty() && !conditions.back().active;
    if (!skipping) expectEnd(args, 0);
}

// At the end of the source, what is still open is an error at its .if.
void Parser::endConditionals(size_t keep, bool endOfFile) {
    if (conditions.size() <= keep) return;
    const Condition &c = conditions[keep];
    if (endOfFile) {
        p.error(c.line, "end of file inside conditional");
        p.error(c.line, "here is the start of the unterminated conditional");
    }
    conditions.resize(keep);
    skipping = !conditions.empty() && !conditions.back().active;
}

// ---- .err, .error, .warning, .eqv ----------------------------------------------

// kind: 0 .err, 1 .error, 2 .warning (whose text, as every warning, is not
// reported).
void Parser::doErrorDirective(std::string_view args, int kind) {
    if (kind == 0) {
        p.error(line, ".err encountered");
        return;
    }
    size_t pos = skipWhite(args, 0);
    std::string text;
    if (pos >= args.size()) {
        text = kind == 1 ? ".error directive invoked in source file"
                         : ".warning directive invoked in source file";
    } else if (args[pos] != '"') {
        p.error(line,
                std::string(kind == 1 ? ".error" : ".warning") + " argument must be a string");
        return;
    } else {
        for (++pos; pos < args.size() && args[pos] != '"';) {
            char c = args[pos++];
            if (c == '\\' && pos < args.size()) c = escapedChar(args, pos);
            text += c;
        }
        if (pos < args.size()) ++pos;
        if (!expectEnd(args, pos)) return;
    }
    if (kind == 1) p.error(line, std::move(text));
}

void Parser::doEquivalent(std::string_view args, int) {
    // RARS writes `.eqv NAME value`.
    std::string withComma;
    if (dialect == Dialect::Rars) {
        size_t end = 0;
        token(args, end);
        const size_t next = skipWhite(args, end);
        if (end > 0 && next < args.size() && next > end && args[next] != ',') {
            withComma = std::string(args.substr(0, end)) + ',' + std::string(args.substr(next));
            args = withComma;
        }
    }
    size_t pos = 0;
    std::string_view name;
    if (!nameThenComma(args, pos, name, "expected comma after \"", "\"")) return;
    const std::string_view value = args.substr(pos);
    const size_t before = p.errors.size();
    const size_t nodes = p.nodes.size();
    assign(name, value, false, true);
    if (p.errors.size() != before) return;
    // Read again wherever it is used, as GNU as evaluates it then.
    const int32_t id = p.findSymbol(name);
    if (id < 0) return;
    const bool symbolic = std::any_of(p.nodes.begin() + std::ptrdiff_t(nodes), p.nodes.end(),
                                      [](const Node &n) { return n.op == Op::Symbol; });
    p.lazy[id] = {std::string(trimmed(value)), symbolic};
}

// ---- .include, .incbin -------------------------------------------------------------

// The file `name` from the folder of the file being read, else from the
// current folder; its text bounded by the memory limit.
std::optional<std::string> Parser::readFile(std::string_view name, std::string &shown,
                                            std::string &canonical, std::string &why) {
    namespace fs = std::filesystem;
    std::vector<std::string> tries;
    const std::string &folder = files[size_t(frames[readFrame].file)].folder;
    if (!name.empty() && name[0] != '/' && !folder.empty())
        tries.push_back(folder + std::string(name));
    tries.emplace_back(name);
    why = "No such file or directory";
    for (const std::string &path : tries) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            why = "Is a directory";
            continue;
        }
        // Not a device or a pipe, which might never end or never answer.
        if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
            why = "not a regular file";
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            why = std::strerror(errno);
            continue;
        }
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0) continue;
        if (uint64_t(size) > memoryLimit) {
            why = "file too large: " + std::to_string(size) + " bytes, more than the memory's " +
                  std::to_string(memoryLimit);
            return std::nullopt;
        }
        in.seekg(0);
        std::string text(size_t(size), '\0');
        in.read(text.data(), size);
        if (!in) continue;
        shown = path;
        canonical = fs::weakly_canonical(path, ec).string();
        if (ec) canonical = path;
        return text;
    }
    return std::nullopt;
}

namespace {

// The quoted file name of .include and .incbin.
bool quotedName(std::string_view args, size_t &pos, std::string &name) {
    pos = skipWhite(args, 0);
    if (pos >= args.size() || args[pos] != '"') return false;
    const size_t end = args.find('"', pos + 1);
    if (end == std::string_view::npos) return false;
    name = std::string(args.substr(pos + 1, end - pos - 1));
    pos = end + 1;
    return true;
}

} // namespace

void Parser::doInclude(std::string_view args, int) {
    size_t pos = 0;
    std::string name;
    if (!quotedName(args, pos, name)) {
        p.error(line, "missing string");
        return;
    }
    if (!expectEnd(args, pos)) return;
    const auto depth = std::count_if(frames.begin(), frames.end(),
                                     [](const Frame &f) { return f.kind == Frame::Kind::File; });
    if (depth > maxIncludeDepth) {
        p.error(line,
                "includes nested too deeply (more than " + std::to_string(maxIncludeDepth) + ")");
        return;
    }
    std::string shown, canonical, why;
    std::optional<std::string> text = readFile(name, shown, canonical, why);
    if (!text) {
        p.error(line, "can't open " + name + " for reading: " + why);
        return;
    }
    for (const Frame &f : frames)
        if (f.kind == Frame::Kind::File && f.file > 0 &&
            files[size_t(f.file)].canonical == canonical) {
            p.error(line, "`" + shown + "' includes itself (a cycle of .include)");
            return;
        }
    namespace fs = std::filesystem;
    std::string folder = fs::path(shown).parent_path().string();
    if (!folder.empty()) folder += '/';
    files.push_back({shown, std::move(folder), std::move(canonical)});
    Frame r;
    r.kind = Frame::Kind::File;
    r.owned = std::make_shared<const std::string>(std::move(*text));
    r.text = *r.owned;
    r.file = int(files.size() - 1);
    pushFrame(std::move(r));
}

void Parser::doIncludeBinary(std::string_view args, int) {
    size_t pos = 0;
    std::string name;
    if (!quotedName(args, pos, name)) {
        p.error(line, "missing string");
        return;
    }
    int64_t skip = 0, count = 0;
    pos = skipWhite(args, pos);
    if (pos < args.size() && args[pos] == ',') {
        ++pos;
        const auto s = absolute(args, pos);
        if (!s) return;
        skip = *s;
        pos = skipWhite(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            const auto c = absolute(args, pos);
            if (!c) return;
            count = *c;
        }
    }
    if (!expectEnd(args, pos)) return;
    std::string shown, canonical, why;
    const std::optional<std::string> bytes = readFile(name, shown, canonical, why);
    if (!bytes) {
        p.error(line, why.rfind("file too large", 0) == 0 ? why : "file not found: " + name);
        return;
    }
    const auto size = int64_t(bytes->size());
    if (skip < 0) skip = 0; // GNU as warns and starts at 0
    if (count == 0) count = size - skip;
    if (count < 0 || skip + count > size) {
        p.error(line, "skip (" + std::to_string(skip) + ") or count (" + std::to_string(count) +
                          ") invalid for file size (" + std::to_string(size) + ")");
        return;
    }
    dataState();
    if (p.section().nobits && std::any_of(bytes->begin() + skip, bytes->begin() + skip + count,
                                          [](char c) { return c; })) {
        p.error(line, "attempt to store non-zero value in section `" + p.section().name + "'");
        return;
    }
    emitBytes(reinterpret_cast<const uint8_t *>(bytes->data()) + skip, size_t(count));
}

} // namespace assembler
