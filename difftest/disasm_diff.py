#!/usr/bin/env python3
"""Differential test of `tarnwick-run --disassemble` against objdump -d.

    difftest/disasm_diff.py --runner build/release/cli/tarnwick-run [SEEDS...]

SEEDS are numbers or ranges (1-500). Each seed writes random instruction
words into `.word` directives, assembles and links them with the cross tools
(rv32im; some seeds with zicsr and zifencei, some keeping the $d mapping
symbols so that the words are data), and compares the two listings byte for
byte. Then the C programs of difftest/c/ and difftest/disasm/ are built at -O0
and -O2, linked at 0 and at the toolchain's default address, and compared the
same way. Prints the first differing line with context; exits 1 on any
difference, 77 when the cross tools are missing.
"""
import argparse
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CROSS = "riscv64-unknown-elf-"
WORDS_PER_SEED = 1500

# (match, mask of the fields the generator fills) per instruction family.
REG, RD, RS1, RS2 = 0x1F, 0xF80, 0xF8000, 0x1F00000
FAMILIES = [
    (0x00000037, 0xFFFFF000 | RD),   # lui
    (0x00000017, 0xFFFFF000 | RD),   # auipc
    (0x0000006F, 0xFFFFF000 | RD),   # jal
    (0x00000067, 0xFFF00000 | RS1 | RD),  # jalr
    *[(0x00000063 | f << 12, 0xFE000F80 | RS1 | RS2) for f in (0, 1, 4, 5, 6, 7)],  # branches
    *[(0x00000003 | f << 12, 0xFFF00000 | RS1 | RD) for f in (0, 1, 2, 4, 5)],  # loads
    *[(0x00000023 | f << 12, 0xFE000F80 | RS1 | RS2) for f in (0, 1, 2)],  # stores
    *[(0x00000013 | f << 12, 0xFFF00000 | RS1 | RD) for f in (0, 2, 3, 4, 6, 7)],  # op-imm
    (0x00001013, 0x03F00000 | RS1 | RD), (0x00005013, 0x03F00000 | RS1 | RD),
    (0x40005013, 0x03F00000 | RS1 | RD),  # shifts
    *[(0x00000033 | f << 12, RS1 | RS2 | RD) for f in range(8)],  # op
    (0x40000033, RS1 | RS2 | RD), (0x40005033, RS1 | RS2 | RD),
    *[(0x02000033 | f << 12, RS1 | RS2 | RD) for f in range(8)],  # mul/div
    (0x0000000F, 0xFFFFFF80),        # fence
    (0x0000100F, 0xFFFFFF80),        # fence.i
    (0x00000073, 0xFFF00000),        # system
    *[(0x00000073 | f << 12, 0xFFF00000 | RS1 | RD) for f in (1, 2, 3, 5, 6, 7)],  # csr
]
SPECIAL = [0x00000013, 0x00008067, 0x00000073, 0x00100073, 0xC0001073, 0x0FF0000F, 0x8330000F,
           0x0000100F, 0x10200073, 0x30200073, 0x10500073, 0x00200073, 0x7B200073, 0x12000073,
           0x10400073, 0xC0002573, 0xC8102573, 0xFFF04513, 0x00103513, 0x00000000, 0xFFFFFFFF]


def random_field_value(rng, mask):
    """Random bits under mask, biased towards all-zero, all-one and small values."""
    pick = rng.random()
    if pick < 0.15:
        return 0
    if pick < 0.25:
        return mask
    return rng.getrandbits(32) & mask


def random_register_fields(rng, word, mask):
    for field in (RD, RS1, RS2):
        if mask & field == field and rng.random() < 0.5:
            shift = (field & -field).bit_length() - 1
            word = (word & ~field) | (rng.choice([0, 1, 2, 3, 4, 8, 10, 31]) << shift)
    return word


def random_word(rng):
    pick = rng.random()
    if pick < 0.70:
        match, mask = rng.choice(FAMILIES)
        word = match | random_field_value(rng, mask)
        return random_register_fields(rng, word, mask)
    if pick < 0.80:
        return rng.choice(SPECIAL)
    if pick < 0.88:  # low bits that make a 16-bit, 48-bit, 64-bit or longer encoding
        return (rng.getrandbits(32) & ~0x7F) | rng.choice([0x00, 0x01, 0x02, 0x1F, 0x3F, 0x7F, 0x5F])
    return rng.getrandbits(32)  # anything


def random_program(seed):
    """Assembly text: words, labels between them, and lui/auipc pairs with
    their users so that objdump's address comments appear."""
    rng = random.Random(seed)
    lines = [".text", ".globl _start", "_start:"]
    label = 0
    for i in range(WORDS_PER_SEED):
        if rng.random() < 0.02:
            label += 1
            kind = rng.choice(["func", "object", "notype", "local"])
            name = f"L{seed}_{label}" if kind != "local" else f"l{label}"
            if kind != "local":
                lines.append(f".globl {name}")
            if kind in ("func", "object"):
                lines.append(f".type {name},@{'function' if kind == 'func' else 'object'}")
            lines.append(f"{name}:")
        if rng.random() < 0.03:
            reg = rng.choice([5, 10, 15, 3, 4])
            upper = rng.choice([0x00000037, 0x00000017]) | reg << 7 | (rng.getrandbits(20) << 12)
            user = rng.choice([0x00000013 | reg << 15 | reg << 7, 0x00002003 | reg << 15 | 11 << 7,
                               0x00002023 | reg << 15 | 11 << 20, 0x00000067 | reg << 15])
            user |= (rng.getrandbits(12) << 20) if (user & 0x7F) != 0x23 else 0
            lines.append(f".word 0x{upper:08x}")
            lines.append(f".word 0x{user & 0xFFFFFFFF:08x}")
        if rng.random() < 0.01:
            lines.append(".word 0, 0, 0" if rng.random() < 0.5 else ".byte 0, 0")
        lines.append(f".word 0x{random_word(rng):08x}")
    lines.append("")
    return "\n".join(lines)


def run(cmd, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, **kw)


def checked(cmd, what):
    r = run(cmd)
    if r.returncode != 0:
        raise RuntimeError(f"{what} failed: {' '.join(map(str, cmd))}\n{r.stderr}")
    return r.stdout


def compare(runner, elf, label):
    theirs = checked([CROSS + "objdump", "-d", elf], "objdump")
    r = subprocess.run([str(runner), "--disassemble", str(elf)], capture_output=True)
    ours = r.stdout.decode("utf-8", "replace")
    if r.returncode == 0 and ours == theirs:
        return True
    print(f"FAIL {label}: {elf}")
    if r.returncode != 0:
        print(f"  tarnwick-run exited {r.returncode}: {r.stderr.decode(errors='replace').strip()}")
        return False
    a, b = theirs.splitlines(keepends=True), ours.splitlines(keepends=True)
    n = next((i for i in range(max(len(a), len(b)))
              if i >= len(a) or i >= len(b) or a[i] != b[i]), 0)
    for i in range(max(0, n - 3), n):
        print(f"    {a[i]!r}")
    print(f"  objdump: {a[n] if n < len(a) else '<end>'!r}")
    print(f"  ours:    {b[n] if n < len(b) else '<end>'!r}")
    return False


def random_case(seed, runner, work):
    d = work / f"seed{seed}"
    d.mkdir(parents=True, exist_ok=True)
    src, obj = d / "words.s", d / "words.o"
    src.write_text(random_program(seed))
    arch = "rv32im_zicsr_zifencei" if seed % 4 == 3 else "rv32im"
    checked([CROSS + "as", f"-march={arch}", "-mabi=ilp32", src, "-o", obj], "as")
    ok = True
    for link in (["-Ttext=0"], []):
        elf = d / ("at0.elf" if link else "default.elf")
        checked([CROSS + "ld", "-m", "elf32lriscv", *link, obj, "-o", elf], "ld")
        # Without their $d mapping symbols the words are read as instructions;
        # every fifth seed keeps them and so tests the data lines.
        if seed % 5 != 0:
            checked([CROSS + "objcopy", "--strip-symbol=$d", elf], "objcopy")
        ok &= compare(runner, elf, f"seed {seed} {arch} {'at 0' if link else 'default address'}")
    return ok


def c_programs():
    yield from sorted((HERE / "c").glob("*.c"))
    yield from sorted((HERE / "disasm").glob("*.c"))


def c_case(src, opt, link, runner, work):
    d = work / f"{src.stem}{opt}{'-at0' if link else ''}"
    d.mkdir(parents=True, exist_ok=True)
    elf = d / "prog.elf"
    support = HERE / "support"
    if src.parent.name == "c":  # built as the qemu difftest builds them
        extra = [support / "crt.S", support / "support.c", support / "dump.c"]
    else:
        extra = [HERE / "disasm" / "start.S"]
    # No C library: no calls to strlen or memset folded in.
    extra += ["-fno-tree-loop-distribute-patterns", "-fno-builtin"]
    checked([CROSS + "gcc", "-march=rv32im", "-mabi=ilp32", "-nostdlib", "-static", opt, *link,
             "-o", elf, *extra, src, "-lgcc"], "gcc")
    return compare(runner, elf, f"{src.name} {opt} {'at 0' if link else 'default address'}")


def parse_seeds(words):
    seeds = []
    for w in words:
        lo, _, hi = w.partition("-")
        seeds.extend(range(int(lo), int(hi or lo) + 1))
    return seeds


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runner", required=True)
    ap.add_argument("--work", default=None)
    ap.add_argument("--no-c", action="store_true", help="only the random words")
    ap.add_argument("seeds", nargs="*", default=["1-20"])
    args = ap.parse_args()
    for tool in ("as", "ld", "objdump", "objcopy", "gcc"):
        if shutil.which(CROSS + tool) is None:
            print(f"disasm_diff: skipped, missing {CROSS}{tool}")
            return 77
    runner = Path(args.runner).resolve()
    work = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="disasm-diff-"))
    passed = failed = 0
    cases = [("seed", s) for s in parse_seeds(args.seeds)]
    if not args.no_c:
        cases += [("c", (src, opt, link)) for src in c_programs() for opt in ("-O0", "-O2")
                  for link in (["-Wl,-Ttext=0"], [])]
    for kind, case in cases:
        ok = random_case(case, runner, work) if kind == "seed" else c_case(*case, runner, work)
        passed, failed = passed + ok, failed + (not ok)
    print(f"disasm_diff: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
