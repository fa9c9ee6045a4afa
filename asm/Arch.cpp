#include "Arch.h"

#include <array>

namespace assembler {

namespace {

struct Extension {
    std::string_view name;
    int major, minor; // the default version (ISA spec 20191213)
};

// In canonical order: base, single letters, then Z extensions by class.
constexpr std::array<Extension, 5> known = {{
    {"i", 2, 1},
    {"m", 2, 0},
    {"zicsr", 2, 0},
    {"zifencei", 2, 0},
    {"zmmul", 1, 0},
}};

struct Subsets {
    bool on[known.size()] = {};
    int major[known.size()] = {}, minor[known.size()] = {};
};

int indexOf(std::string_view name) {
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i].name == name) return int(i);
    return -1;
}

// "2p1", "2" or nothing after an extension's name.
bool readVersion(std::string_view &s, int &major, int &minor) {
    size_t i = 0;
    int ma = 0, mi = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ma = ma * 10 + (s[i++] - '0');
        any = true;
    }
    if (!any) return false;
    if (i < s.size() && s[i] == 'p') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            mi = mi * 10 + (s[i++] - '0');
    }
    major = ma;
    minor = mi;
    s.remove_prefix(i);
    return true;
}

void add(Subsets &s, int index, int major, int minor) {
    s.on[index] = true;
    s.major[index] = major;
    s.minor[index] = minor;
}

void addDefault(Subsets &s, int index) {
    if (!s.on[index]) add(s, index, known[index].major, known[index].minor);
}

std::string render(Subsets &s, bool &hasM) {
    // Implied extensions.
    if (s.on[1]) addDefault(s, 4);
    if (s.on[0] && (s.major[0] < 2 || (s.major[0] == 2 && s.minor[0] < 1))) {
        addDefault(s, 2);
        addDefault(s, 3);
    }
    std::string out = "rv32";
    bool first = true;
    for (size_t i = 0; i < known.size(); ++i) {
        if (!s.on[i]) continue;
        if (!first) out += '_';
        first = false;
        out += known[i].name;
        out += std::to_string(s.major[i]) + "p" + std::to_string(s.minor[i]);
    }
    hasM = s.on[1];
    return out;
}

bool parse(std::string_view isa, Subsets &s, std::string &error) {
    if (isa.substr(0, 4) != "rv32") {
        error = "unsupported ISA `" + std::string(isa) + "' (only rv32 with i and m)";
        return false;
    }
    std::string_view rest = isa.substr(4);
    if (rest.empty() || rest[0] != 'i') {
        error = "unsupported ISA `" + std::string(isa) + "' (the base must be i)";
        return false;
    }
    while (!rest.empty()) {
        if (rest[0] == '_') {
            rest.remove_prefix(1);
            continue;
        }
        size_t len = 1;
        if (rest[0] == 'z' || rest[0] == 's' || rest[0] == 'x') {
            while (len < rest.size() && rest[len] != '_' && !(rest[len] >= '0' && rest[len] <= '9'))
                ++len;
        }
        const std::string_view name = rest.substr(0, len);
        rest.remove_prefix(len);
        const int index = indexOf(name);
        if (index < 0) {
            error = "unsupported ISA extension `" + std::string(name) + "' in `" +
                    std::string(isa) + "'";
            return false;
        }
        int major = known[index].major, minor = known[index].minor;
        readVersion(rest, major, minor);
        add(s, index, major, minor);
    }
    return true;
}

} // namespace

bool setArch(std::string &arch, std::string_view isa, bool &hasM, std::string &error) {
    Subsets s;
    if (!parse(isa, s, error)) return false;
    arch = render(s, hasM);
    return true;
}

bool updateArch(std::string &arch, std::string_view change, bool &hasM, std::string &error) {
    while (!change.empty() && (change.front() == ' ' || change.front() == '\t'))
        change.remove_prefix(1);
    if (change.substr(0, 2) == "rv") return setArch(arch, change, hasM, error);
    Subsets s;
    if (!parse(arch, s, error)) return false;
    while (!change.empty()) {
        const size_t comma = change.find(',');
        std::string_view item = change.substr(0, comma);
        change = comma == std::string_view::npos ? std::string_view() : change.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.size() < 2 || (item[0] != '+' && item[0] != '-')) {
            error = "unexpected value `" + std::string(item) + "' in .option arch";
            return false;
        }
        std::string_view name = item.substr(1);
        size_t len = 0;
        while (len < name.size() && !(name[len] >= '0' && name[len] <= '9'))
            ++len;
        std::string_view version = name.substr(len);
        name = name.substr(0, len);
        const int index = indexOf(name);
        if (index < 0 || index == 0) {
            error = "unsupported ISA extension `" + std::string(name) + "' in .option arch";
            return false;
        }
        if (item[0] == '+') {
            int major = known[index].major, minor = known[index].minor;
            readVersion(version, major, minor);
            add(s, index, major, minor);
        } else {
            s.on[index] = false;
        }
    }
    arch = render(s, hasM);
    return true;
}

} // namespace assembler
