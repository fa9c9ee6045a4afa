#!/usr/bin/env python3
"""Differential test of the built-in assembler against GNU as and ld.

Every source is assembled twice: by riscv64-unknown-elf-as -march=rv32im
-mabi=ilp32 -mno-relax and riscv64-unknown-elf-ld with link.ld (the machine's
memory map), and by asm_dump (the built-in assembler). The reference ELF is
read with struct into the text form asm_dump prints: entry, text range,
memory needed, every allocated section with its bytes, the symbol table.
Any difference is a failure, printed with the first differing line and, for
section bytes, the source line that made them (from GNU as's listing and
ld's map).

Sources: the random programs of asm_gen.py for the given seeds (with the
files they include), the sources in sources/, the gcc -S
and clang -S output of the C programs in ../c and c/ at -O0 and -O2 (and -O2
with unwind tables, for the .cfi_* directives), and a
table of bad lines whose messages must be GNU as's.

    asm_diff.py --dump build/debug/tests/asm_dump 1-1000
    asm_diff.py --dump ... --compilers          (only the compiler output)
    asm_diff.py --dump ... --file prog.s        (one file of your own)

Exit status: 0 all passed, 1 a difference, 77 a tool is missing.
"""
import argparse
import concurrent.futures
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import asm_gen  # noqa: E402

CROSS = "riscv64-unknown-elf-"
AS_FLAGS = ["-march=rv32im", "-mabi=ilp32", "-mno-relax"]
LD_FLAGS = ["-m", "elf32lriscv", "--no-warn-rwx-segments", "-T", str(HERE / "link.ld")]
# The C programs of the qemu difftest, and ours that make data of every kind.
C_DIRS = [HERE.parent / "c", HERE / "c"]
# Hand-written sources: load/store and misaligned-data tests built with
# macros, .rept and .fill.
SOURCES = HERE / "sources"
SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR = 1, 2, 4
SHT_SYMTAB, SHT_NOBITS, SHT_RISCV_ATTRIBUTES = 2, 8, 0x70000003


class Failure(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, timeout=120,
                          errors="replace",
                          **kw)


# ---- The reference -----------------------------------------------------------


def image_form(entry, text, memory, attributes, sections, symbols):
    """The fixed text form, as asm_dump prints it."""
    arch, priv = attributes
    out = [f"entry {entry:08x}", f"text {text[0]:08x} {text[1]:08x}", f"memory {memory:08x}",
           f"arch {arch} {priv[0]}.{priv[1]}.{priv[2]}"]
    for index, name, addr, size, flags, data in sections:
        attrs = ("x" in flags and " x" or "") + ("w" in flags and " w" or "") + \
                ("n" in flags and " nobits" or "")
        out.append(f"section {index} {name} {addr:08x} {size:08x}{attrs}")
        for i in range(0, len(data), 16):
            out.append(f"  {addr + i:08x} " + " ".join(f"{b:02x}" for b in data[i:i + 16]))
    for n, (value, size, typ, bind, other, shndx, name) in enumerate(symbols, 1):
        out.append(f"symbol {n} {value:08x} {size} {typ} {bind} {other} {shndx} {name}")
    return "\n".join(out) + "\n"


def uleb(data, i):
    value = shift = 0
    while True:
        b = data[i]
        i += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, i


def attributes_of(content):
    """The ISA string and privileged spec version of a .riscv.attributes."""
    arch, priv = "", [0, 0, 0]
    if not content or content[0] != ord("A"):
        return arch, priv
    i = 1
    while i + 4 <= len(content):
        length, = struct.unpack_from("<I", content, i)
        end = i + length
        vendor_end = content.index(b"\0", i + 4)
        j = vendor_end + 1
        while content[i + 4:vendor_end] == b"riscv" and j < end:
            tag = content[j]
            size, = struct.unpack_from("<I", content, j + 1)
            k, sub_end = j + 5, j + size
            while tag == 1 and k < sub_end:
                attribute, k = uleb(content, k)
                if attribute % 2:
                    stop = content.index(b"\0", k)
                    if attribute == 5:
                        arch = content[k:stop].decode()
                    k = stop + 1
                else:
                    value, k = uleb(content, k)
                    if attribute in (8, 10, 12):
                        priv[(attribute - 8) // 2] = value
            j = sub_end
        i = end
    return arch, priv


def elf_form(elf):
    """Reads an ELF32 little-endian executable into the text form."""
    data = elf.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise Failure(f"{elf.name}: not an ELF32 little-endian file")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]

    def string(table, offset):
        start = headers[table][4] + offset
        return data[start:data.index(b"\0", start)].decode()

    sections = []
    attributes = ("", [0, 0, 0])
    for i, (name, typ, flags, addr, off, size, _, _, _, _) in enumerate(headers):
        if typ == SHT_RISCV_ATTRIBUTES:
            attributes = attributes_of(data[off:off + size])
        if not flags & SHF_ALLOC:
            continue
        attrs = ("x" if flags & SHF_EXECINSTR else "") + ("w" if flags & SHF_WRITE else "") + \
                ("n" if typ == SHT_NOBITS else "")
        content = b"" if typ == SHT_NOBITS else data[off:off + size]
        sections.append((i, string(shstrndx, name), addr, size, attrs, content))
    symbols = []
    for typ_index, h in enumerate(headers):
        if h[1] != SHT_SYMTAB:
            continue
        strtab = h[6]
        for j in range(1, h[5] // 16):
            name, value, size, info, other, shndx = struct.unpack_from("<IIIBBH", data, h[4] + j * 16)
            symbols.append((value, size, info & 15, info >> 4, other, shndx,
                            string(strtab, name) if name else ""))
    text = [s for s in sections if "x" in s[4]]
    text_range = (min(s[2] for s in text), max(s[2] + s[3] for s in text)) if text else (0, 0)
    memory = max((s[2] + s[3] for s in sections), default=0)
    entry = text_range[0]
    for wanted in ("main", "_start"):
        for value, size, typ, bind, other, shndx, name in symbols:
            if name == wanted and shndx != 0 and typ != 4:
                entry = value
    return image_form(entry, text_range, memory, attributes, sections, symbols)


def reference(source, work):
    obj, elf = source.with_suffix(".o"), source.with_suffix(".elf")
    mapping = source.with_suffix(".map")
    # No listing here: GNU as starts a fragment at every line while it lists,
    # and the fragments decide which label differences it folds.
    r = run([CROSS + "as", *AS_FLAGS, "-o", obj, source], cwd=work)
    if r.returncode != 0:
        return None, r.stderr
    r = run([CROSS + "ld", *LD_FLAGS, f"-Map={mapping}", "-o", elf, obj], cwd=work)
    if r.returncode != 0:
        return None, r.stderr
    return elf_form(elf), ""


def ours(dump, source, work):
    r = run([dump, source.name], cwd=work)
    if r.returncode not in (0, 1):
        raise Failure(f"asm_dump crashed (exit {r.returncode}):\n{r.stderr[-2000:]}")
    return (r.stdout if r.returncode == 0 else None), r.stderr


# ---- Finding the source line of a difference ------------------------------------


def listing_lines(listing):
    """(section, offset, line number, text) for every line that made bytes."""
    out, section = [], ".text"
    for raw in listing.read_text(errors="replace").splitlines():
        m = re.match(r"\s*(\d+)\s+([0-9a-f]{4,})\s+[0-9a-f]+\s*(.*)$", raw, re.I)
        text_only = re.match(r"\s*(\d+)\s{10,}\t?(.*)$", raw)
        source_text = m.group(3) if m else (text_only.group(2) if text_only else "")
        d = re.match(r"\s*(?:\w+:\s*)*(\.section\s+\"?([^\s,\"]+)|\.(text|data|bss|rodata)\b)",
                     source_text)
        if d:
            section = d.group(2) or "." + d.group(3)
        if m:
            out.append((section, int(m.group(2), 16), int(m.group(1)), source_text.strip()))
    return out


def input_sections(mapping):
    """(name, address, size) of every input section ld placed."""
    out = []
    lines = mapping.read_text(errors="replace").splitlines()
    for i, raw in enumerate(lines):
        m = re.match(r"\s(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S+\.o$", raw)
        if not m and re.match(r"\s(\.\S+)$", raw) and i + 1 < len(lines):
            n = re.match(r"\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S+\.o$", lines[i + 1])
            if n:
                out.append((raw.strip(), int(n.group(1), 16), int(n.group(2), 16)))
            continue
        if m:
            out.append((m.group(1), int(m.group(2), 16), int(m.group(3), 16)))
    return out


def locate(source, address):
    listing, mapping = source.with_suffix(".lst"), source.with_suffix(".map")
    if not listing.exists():
        # Only for finding the line: addresses are those of the run without it.
        run([CROSS + "as", *AS_FLAGS, f"-al={listing}", "-o", source.with_suffix(".lst.o"),
             source], cwd=source.parent)
    if not listing.exists() or not mapping.exists():
        return ""
    for name, start, size in input_sections(mapping):
        if start <= address < start + size:
            offset = address - start
            best = None
            for section, off, number, text in listing_lines(listing):
                if section == name and off <= offset and (best is None or off >= best[0]):
                    best = (off, number, text)
            if best:
                return f" ({name}+{offset:#x}, source line {best[1]}: {best[2]})"
            return f" ({name}+{offset:#x})"
    return ""


def first_difference(source, want, got):
    want_lines, got_lines = want.splitlines(), got.splitlines()
    for i in range(max(len(want_lines), len(got_lines))):
        w = want_lines[i] if i < len(want_lines) else "<end>"
        g = got_lines[i] if i < len(got_lines) else "<end>"
        if w != g:
            where = ""
            m = re.match(r"\s+([0-9a-f]{8}) ", w)
            if m:
                ws, gs = w.split()[1:], g.split()[1:]
                col = next((k for k in range(min(len(ws), len(gs))) if ws[k] != gs[k]), 0)
                where = locate(source, int(m.group(1), 16) + col)
            return f"line {i + 1} of the image{where}:\n  GNU: {w}\n  ours: {g}"
    return "no difference"


# ---- Cases --------------------------------------------------------------------------


def check(dump, work, name, text, files=None, expect_errors=False):
    """Assembles one source (and the files it includes, by name) both ways;
    returns None when they agree."""
    case = work / name
    case.mkdir(parents=True, exist_ok=True)
    source = case / f"{name}.s"
    source.write_text(text)
    for file, content in (files or {}).items():
        if isinstance(content, bytes):
            (case / file).write_bytes(content)
        else:
            (case / file).write_text(content)
    want, want_err = reference(source, case)
    got, got_err = ours(dump, source, case)
    if want is None and not expect_errors:
        return f"{name}: GNU as or ld refused it:\n{want_err.strip()[:2000]}"
    if want is None and got is None:
        shutil.rmtree(case, ignore_errors=True)
        return None
    if want is None:
        return f"{name}: GNU refused, ours accepted:\n{want_err.strip()[:1500]}"
    if got is None:
        return f"{name}: ours refused what GNU accepts:\n{got_err.strip()[:1500]}"
    if want != got:
        (case / "reference.txt").write_text(want)
        (case / "ours.txt").write_text(got)
        return f"{name}: {first_difference(source, want, got)}\n  (files in {case})"
    shutil.rmtree(case, ignore_errors=True)
    return None


def compiler_sources(work):
    """gcc -S and clang -S output of the C programs, with stubs for what they call."""
    out = []
    for c in sorted(c for d in C_DIRS for c in d.glob("*.c")):
        # The last with the .cfi_* directives of unwind tables.
        for opts in (["-O0"], ["-O2"], ["-O2", "-fasynchronous-unwind-tables"]):
            opt = opts[0] + ("-cfi" if len(opts) > 1 else "")
            for compiler, cmd in (
                    ("gcc", [CROSS + "gcc", "-march=rv32im", "-mabi=ilp32", "-S", *opts]),
                    ("clang", ["clang", "--target=riscv32", "-march=rv32im", "-S", *opts,
                               "-fno-addrsig"])):
                s = work / f"{compiler}-{c.stem}{opt}.s"
                r = run([*cmd, "-o", s, c])
                if r.returncode != 0:
                    raise Failure(f"{compiler} {opt} {c.name}: {r.stderr.strip()}")
                text = s.read_text()
                out.append((f"{compiler}-{c.stem}{opt}", text + stubs(text, work)))
    return out


def stubs(text, work):
    """Definitions for the functions a compiled program calls but lacks."""
    with tempfile.TemporaryDirectory(dir=work) as tmp:
        src, obj = pathlib.Path(tmp) / "x.s", pathlib.Path(tmp) / "x.o"
        src.write_text(text)
        run([CROSS + "as", *AS_FLAGS, "-o", obj, src])
        r = run([CROSS + "nm", "-u", obj])
    names = [line.split()[-1] for line in r.stdout.splitlines() if line.strip()]
    return "".join(f"\t.text\n\t.globl {n}\n{n}:\n\tret\n" for n in names)


# Bad lines, each assembled on its own after a valid one: both assemblers
# must refuse it with the same messages. Lines GNU as accepts but we refuse
# on purpose (sections outside the memory map, .option rvc/pic/relax) are
# not here; see asm/README.md.
BAD_LINES = [
    "foo a0, a1", "addi a0, a0, 2048", "addi a0, a0, -2049", "addi a0, a0", "addi a0, a0, a1",
    "slli a0, a0, 32", "slli a0, a0, -1", "srai a0, a0, x", "lui a0, 0x100000", "lui a0, -1",
    "auipc a0, 1048576", "lw a0, 2048(a1)", "sw a0, -2049(a1)", "beq a0, a1", "jal a0, a1, a2",
    "add a0, a1", "mul a0, a1", "li a0, undefined_sym", "li a0", ".foo 1", ".word 1 2",
    "addi a0, a0, 1 junk", "csrr a0, cycle", "fence.i", "lr.w a0, (a1)", "c.addi a0, 1",
    "fadd.s f0, f1, f2", "fence rw, x", "x: nop\nx: nop", ".equ y, 1\n.equiv y, 3",
    "addi a0, a0, %hi(x)", "lui a0, %lo(x)", "jalr a0, 1(a1", "lw a0, 0(a1", ".set z",
    ".balign 3", ".size q", ".type q, @foo", "lb a0, 4(x32)", "addi A0, a0, 1", ".globl",
    ".asciz foo", "li a0, %hi(x)", ".word %x", ".byte @", "ADDI a0 , a0 ,  5000",
    "addi a0, a0, 0x800", "andi a0, a0, 0xfffff7ff", "srli a0, a0, 0x20",
    "sw a0, 0(a1), a2", "ret a0", "nop a0", "ecall 1", "neg a0",
    "la a0", "lw a0, 4(a1)(a2)", "bnez a0, a1, a2", "mv a0, 5", "not a0, 1", "sub a0, a1, 1",
    "x: .equ x, 1", "1 = 2", "12 nop", "fence iorw", "fence rw, rw, rw",
    "sltiu a0, a0, 2048", "xori a0, a0, -2049", "lhu a0, %hi(x)(a1)",
    # Label differences: never folded in an operand; through .equ only
    # when both labels lie in one fragment.
    "a: nop\nb: li a0, b - a", "a: nop\nb: addi a0, a0, b - a",
    "a: .balign 8\nb: nop\n.equ L, b - a\nli a0, L", "a: call a\nb: .equ L, b - a\nli a0, L",
    "a: .skip 4\nb: .equ L, b - a + 1\nlw a0, L(a1)", ".sdata", ".sbss",
    # A symbol set again: what referred to it before cannot be relocated.
    "a: .set V, a\n.word V\nj V\n.set V, 4",
    ".set V, 1\n.set V, V + 1\naddi a0, a0, V + 2045\naddi a0, a0, V + 2046",
    ".attribute priv_spec, x", ".option pop",
    ".bss\n.word x", ".bss\n.fill 2, 1, 0x100\n.fill 0, 1, 1", ".bss\n.half y - z\nz:",
    # The macro language: its own errors, and errors in what it makes, at the
    # line of the macro's or repetition's body.
    ".macro m a:req\n.word \\a\n.endm\nm", ".macro m a\n.endm\nm 1, 2", ".macro m a\n.endm\nm b=1",
    ".macro m a\n.endm\nm a=1 2", ".macro m\n.endm\n.macro M\n.endm", ".macro\n.endm",
    ".macro 1m\n.endm", ".macro m a, a\n.endm", ".macro m a:foo\n.endm",
    ".macro m\naddi a0, a0, 4096\n.endm\nnop\nm", ".macro m x\n.irp r, \\x\nslli a0, a0, \\r\n.endr\n.endm\nm 40",
    ".rept 2\naddi a0, a0, 5000\n.endr", ".rept -1\n.endr", ".rept x\n.endr", ".rept 1 2\n.endr",
    ".macro foo a\nnop", ".rept 3\nnop", ".irp x, 1\nnop", ".irp\n.endr", ".irpc\n.endr",
    ".macro m\n.if 1\n.endm\nm",
    ".if x\n.endif", ".if 1 2\n.endif", ".else", ".endif", ".elseif 1", ".if 1\n.else\n.else\n.endif",
    ".ifc a\n.endif", ".ifdef\n.endif", ".ifdef 1\n.endif", ".ifeqs \"a\"\n.endif",
    ".err", '.error "custom message"', ".error custom",
    '.include "nonexist.s"', ".include nofile", '.incbin "nonexist.bin"', ".incbin",
    ".eqv q, 1\n.eqv q, 2", ".eqv", ".equiv r, 1\n.eqv r, 2", ".eqv s, 1\nt: .word s\ns:",
    ".if 0\nfoo\n.else\nbar\n.endif",
]


def check_errors(dump, work, index, line):
    """One bad line: GNU as and ours must print the same errors."""
    case = work / f"bad{index}"
    case.mkdir(parents=True, exist_ok=True)
    source = case / "bad.s"
    source.write_text(f"nop\n{line}\n")
    want = run([CROSS + "as", *AS_FLAGS, "-o", case / "bad.o", source.name], cwd=case)
    got = run([dump, source.name], cwd=case)
    # Ours reports what the link would find undefined with the other errors
    # (GNU as leaves that to ld, which never runs after them).
    pick = lambda text: sorted((l for l in text.splitlines()
                                if ": Error: " in l and ": Error: undefined reference to `" not in l),
                               key=lambda l: int(l.split(":")[1]))
    if want.returncode == 0:
        return f"bad line {line!r}: GNU as accepts it"
    # Ours may add a hint after GNU as's words: theirs must begin ours.
    wanted, gotten = pick(want.stderr), pick(got.stderr)
    if len(wanted) != len(gotten) or not all(g.startswith(w) for w, g in zip(wanted, gotten)):
        return (f"bad line {line!r}:\n  GNU: " + "\n       ".join(pick(want.stderr)) +
                "\n  ours: " + "\n       ".join(pick(got.stderr)))
    shutil.rmtree(case, ignore_errors=True)
    return None


def parse_seeds(specs):
    seeds = []
    for spec in specs:
        for part in spec.split(","):
            if "-" in part:
                a, b = part.split("-")
                seeds.extend(range(int(a), int(b) + 1))
            elif part:
                seeds.append(int(part))
    return seeds


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--dump", required=True, help="the asm_dump executable")
    ap.add_argument("--work", default="build/asm-difftest-work")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--compilers", action="store_true", help="only the compiler output")
    ap.add_argument("--no-compilers", action="store_true", help="only the generated programs")
    ap.add_argument("--file", action="append", default=[], help="a source of your own")
    ap.add_argument("--errors", action="store_true", help="only the table of bad lines")
    ap.add_argument("seeds", nargs="*", help='like "1-1000" or "1 5 9"')
    args = ap.parse_args()

    tools = [CROSS + "as", CROSS + "ld", CROSS + "nm", CROSS + "gcc", "clang"]
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"asm difftest: skipped, missing {' '.join(missing)}")
        return 77
    dump = pathlib.Path(args.dump).resolve()
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    cases = []
    for f in args.file:
        cases.append((pathlib.Path(f).stem, pathlib.Path(f).read_text()))
    if not args.file:
        if not args.compilers:
            for seed in parse_seeds(args.seeds or ["1-100"]):
                cases.append((f"gen{seed}", *asm_gen.generate_files(seed)))
            # Sources written the way test suites use the macro language.
            for f in sorted(SOURCES.glob("*.s")):
                cases.append((f"src-{f.stem}", f.read_text()))
        if not args.no_compilers:
            cases.extend(compiler_sources(work))

    failures = []
    jobs = [lambda c=c: check(dump, work, *c) for c in cases]
    if not args.file and not args.compilers:
        jobs += [lambda i=i, l=l: check_errors(dump, work, i, l) for i, l in enumerate(BAD_LINES)]
    if args.errors:
        jobs = jobs[len(cases):]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for result in pool.map(lambda job: job(), jobs):
            if result:
                failures.append(result)
                print(f"FAIL {result}\n", flush=True)
    print(f"asm difftest: {len(jobs) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"asm difftest: {e}")
        sys.exit(1)
