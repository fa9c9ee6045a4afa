#!/usr/bin/env python3
"""Differential test of tarnwick-run against qemu-riscv32.

Random programs (gen.py) are built twice from one body: a bare program with
its text at 0, whose objdump -d listing tarnwick-run runs up to `done`, and a
static Linux ELF that qemu-riscv32 runs and that prints its registers in the
same form. The C programs in c/ are built at -O0 and -O2 into one ELF with
its text at 0, which serves both sides. Both print the 32 registers; any
difference is a failure.

With --elf, both sides run the same ELF file from its entry, and tarnwick-run
loads it with its data: the random programs with their data area in .data,
the C programs of c/ and elf/ at -O0 and -O2 with jump tables, string
literals and libgcc's division; each linked at 0 and at the toolchain's
default address. The program ends with Linux's exit call: qemu exits,
tarnwick-run --ecall-exit stops; the registers and the exit status must
agree, and tarnwick-run --disassemble must print what objdump -d prints.

Exit status: 0 all passed, 1 a mismatch or a broken build, 77 a tool is
missing.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SUPPORT = HERE / "support"
CROSS = "riscv64-unknown-elf-"
TOOLS = [CROSS + "gcc", CROSS + "objdump", CROSS + "nm", CROSS + "readelf", "qemu-riscv32"]

ARCH = ["-march=rv32im", "-mabi=ilp32", "-mno-relax", "-Wl,--no-relax", "-nostdlib", "-static",
        "-ffreestanding", "-fno-pic"]
# No jump tables and no library calls folded in: the listing carries .text only.
C_FLAGS = ["-fno-jump-tables", "-fno-tree-switch-conversion", "-fno-tree-loop-distribute-patterns",
           "-fno-builtin", "-Wall", "-Werror"]
# ELF mode: what the toolchain would build by default, with relaxation (gp)
# and libgcc. The random programs keep ARCH: their frame sets no gp.
ELF_ARCH = ["-march=rv32im", "-mabi=ilp32", "-nostdlib", "-static", "-ffreestanding", "-fno-pic"]
ELF_C_FLAGS = ["-Wall", "-Werror", "-DLIBGCC_DIVISION"]
# Linked at 0 with .data (and .bss after it) away from the video port, whose
# flag the runner clears; or at the toolchain's default address.
LINKS = {"at-0": ["-Wl,-Ttext=0", "-Wl,-Tdata=0x8000"], "default": []}
MEMORY_SIZE = "10000"   # hex, as tarnwick-run reads it
VIDEO_PORT = 0x1B00     # the runner clears the port's flag after a step: keep text below it
STEP_LIMIT = "200000000"
REGISTER_LINE = re.compile(r"^(\S+) ([0-9A-F]{8})$")


class Failure(Exception):
    pass


def run(cmd, timeout=120, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True,
                          timeout=timeout, **kw)


def checked(cmd, what, **kw):
    r = run(cmd, **kw)
    if r.returncode != 0:
        raise Failure(f"{what} failed:\n{r.stderr.strip() or r.stdout.strip()}")
    return r.stdout


def symbol(elf, name):
    for line in checked([CROSS + "nm", elf], "nm").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    raise Failure(f"{elf.name}: no symbol {name}")


def allocated_sections(elf):
    """(name, type, address, size, flags) of each allocated, nonempty section."""
    out = checked([CROSS + "readelf", "-SW", elf], "readelf")
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)"
                     r"\s+\S+\s+(\S*)", line)
        if not m:
            continue
        name, kind, addr, size, flags = m.groups()
        addr, size = int(addr, 16), int(size, 16)
        if "A" in flags and size != 0:
            yield name, kind, addr, size, flags


def check_text_only(elf):
    """Everything the program needs must be in .text, below the video port."""
    for name, kind, addr, size, flags in allocated_sections(elf):
        if name == ".text":
            if addr != 0 or addr + size > VIDEO_PORT:
                raise Failure(f"{elf.name}: .text at {addr:#x}+{size:#x} is not below the video port")
        elif kind != "NOBITS":
            raise Failure(f"{elf.name}: section {name} holds data, but only .text is loaded")
        elif addr < VIDEO_PORT + 6 and addr + size > VIDEO_PORT:
            raise Failure(f"{elf.name}: {name} overlaps the video port")


def check_elf_layout(elf, needs_data):
    """No writable section on the video port; the C programs of elf/ must
    really have data. Returns the memory the ELF needs."""
    sections = list(allocated_sections(elf))
    for name, _, addr, size, flags in sections:
        if "W" in flags and addr < VIDEO_PORT + 6 and addr + size > VIDEO_PORT:
            raise Failure(f"{elf.name}: writable {name} overlaps the video port")
    names = {s[0] for s in sections}
    missing = [n for n in (".rodata", ".data") if needs_data and n not in names]
    if missing:
        raise Failure(f"{elf.name}: no {' or '.join(missing)}, though the program is about its data")
    return max(addr + size for _, _, addr, size, _ in sections)


def parse_registers(text, who):
    regs = []
    for line in text.splitlines():
        m = REGISTER_LINE.match(line)
        if m and m.group(1) != "pc":
            regs.append((m.group(1), m.group(2)))
    if len(regs) != 32:
        raise Failure(f"{who} printed {len(regs)} registers:\n{text.strip()}")
    return regs


def run_tarnwick(runner, listing, done):
    r = run([runner, "--mem-size", MEMORY_SIZE, "--run-to", f"{done:X}", "--steps", STEP_LIMIT,
             "--regs", "--quiet", listing], timeout=300)
    first = r.stdout.splitlines()[0] if r.stdout else ""
    if r.returncode != 0 or first != f"stop: run-to {done:08X}":
        raise Failure(f"tarnwick-run did not reach done ({done:08X}), exit {r.returncode}:\n"
                      f"{r.stdout.strip()[:400]}\n{r.stderr.strip()}")
    return parse_registers(r.stdout, "tarnwick-run")


def run_qemu(elf):
    r = run(["qemu-riscv32", elf], timeout=60)
    if r.returncode != 0:
        raise Failure(f"qemu-riscv32 exit {r.returncode}:\n{r.stdout.strip()}\n{r.stderr.strip()}")
    return parse_registers(r.stdout, "qemu-riscv32")


def run_tarnwick_elf(runner, elf, memory):
    """Registers and exit status at the exit call; the stop line must name a0."""
    r = run([runner, "--ecalls", "none", "--ecall-exit", "--mem-size", f"{memory:X}", "--steps", STEP_LIMIT, "--regs",
             "--quiet", elf], timeout=300)
    first = r.stdout.splitlines()[0] if r.stdout else ""
    m = re.fullmatch(r"stop: exit (-?\d+)", first)
    if not m or r.stderr:
        raise Failure(f"tarnwick-run did not reach the exit call, exit {r.returncode}:\n"
                      f"{r.stdout.strip()[:400]}\n{r.stderr.strip()}")
    regs = parse_registers(r.stdout, "tarnwick-run")
    a0 = int(dict(regs)["a0"], 16)
    if int(m.group(1)) != a0 - (a0 >> 31 << 32) or r.returncode != a0 & 0xFF:
        raise Failure(f"tarnwick-run: '{first}' and exit status {r.returncode} with a0 {a0:08X}")
    return regs, r.returncode


def run_qemu_elf(elf):
    r = run(["qemu-riscv32", elf], timeout=60)
    return parse_registers(r.stdout, "qemu-riscv32"), r.returncode


def compare(ours, theirs):
    return [f"{n}: tarnwick-run {a}, qemu {b}" for (n, a), (_, b) in zip(ours, theirs) if a != b]


def compare_disassembly(runner, elf):
    """tarnwick-run --disassemble against objdump -d: the first differing line."""
    ours = checked([runner, "--disassemble", elf], "tarnwick-run --disassemble").splitlines()
    theirs = checked([CROSS + "objdump", "-d", elf], "objdump").splitlines()
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return [f"--disassemble line {i + 1}: {a!r}, objdump {b!r}"]
    if len(ours) != len(theirs):
        return [f"--disassemble: {len(ours)} lines, objdump {len(theirs)}"]
    return []


def compare_elf(ours, theirs):
    (our_regs, our_status), (their_regs, their_status) = ours, theirs
    diffs = compare(our_regs, their_regs)
    if our_status != their_status:
        diffs.append(f"exit status: tarnwick-run {our_status}, qemu {their_status}")
    return diffs


def random_case(seed, runner, work):
    d = work / f"seed-{seed}"
    d.mkdir(parents=True, exist_ok=True)
    src = d / "prog.S"
    src.write_text(checked([sys.executable, HERE / "gen.py", seed], "gen.py"))
    sim, qemu = d / "sim.elf", d / "qemu.elf"
    inc = f"-I{SUPPORT}"
    checked([CROSS + "gcc", *ARCH, inc, "-DSIM", "-Wl,-Ttext=0", "-o", sim, src], "sim build")
    checked([CROSS + "gcc", *ARCH, *C_FLAGS, "-O1", inc, "-o", qemu, src, SUPPORT / "dump.c"],
            "qemu build")
    check_text_only(sim)
    listing = d / "sim.lst"
    listing.write_text(checked([CROSS + "objdump", "-d", sim], "objdump"))
    return d, compare(run_tarnwick(runner, listing, symbol(sim, "done")), run_qemu(qemu))


def c_case(name, opt, runner, work):
    d = work / f"{name}{opt}"
    d.mkdir(parents=True, exist_ok=True)
    elf = d / "prog.elf"
    checked([CROSS + "gcc", *ARCH, *C_FLAGS, opt, "-Wl,-Ttext=0", "-Wl,--section-start=.bss=0x8000",
             "-o", elf, SUPPORT / "crt.S", HERE / "c" / f"{name}.c", SUPPORT / "support.c",
             SUPPORT / "dump.c", "-lgcc"], "build")
    check_text_only(elf)
    listing = d / "prog.lst"
    listing.write_text(checked([CROSS + "objdump", "-d", elf], "objdump"))
    return d, compare(run_tarnwick(runner, listing, symbol(elf, "done")), run_qemu(elf))


def elf_differences(runner, elf, needs_data):
    memory = check_elf_layout(elf, needs_data)
    return (compare_elf(run_tarnwick_elf(runner, elf, memory), run_qemu_elf(elf)) +
            compare_disassembly(runner, elf))


def random_elf_case(seed, link, runner, work):
    d = work / f"elf-seed-{seed}-{link}"
    d.mkdir(parents=True, exist_ok=True)
    src = d / "prog.S"
    src.write_text(checked([sys.executable, HERE / "gen.py", seed], "gen.py"))
    elf = d / "prog.elf"
    checked([CROSS + "gcc", *ARCH, *C_FLAGS, "-O1", f"-I{SUPPORT}", "-DELF", *LINKS[link],
             "-o", elf, src, SUPPORT / "dump.c"], "build")
    return d, elf_differences(runner, elf, needs_data=False)


def c_elf_case(src, opt, link, runner, work):
    d = work / f"elf-{src.parent.name}-{src.stem}{opt}-{link}"
    d.mkdir(parents=True, exist_ok=True)
    elf = d / "prog.elf"
    # The programs of c/ return their result from test(): it becomes main.
    entry = ["-Dtest=main"] if src.parent.name == "c" else []
    checked([CROSS + "gcc", *ELF_ARCH, *ELF_C_FLAGS, "-DELF", *entry, opt, *LINKS[link], "-o",
             elf, SUPPORT / "crt.S", src, SUPPORT / "support.c", SUPPORT / "dump.c", "-lgcc"],
            "build")
    return d, elf_differences(runner, elf, needs_data=src.parent.name == "elf")


def parse_seeds(words):
    seeds = []
    for word in words:
        for part in word.replace(",", " ").split():
            m = re.fullmatch(r"(\d+)(?:-(\d+))?", part)
            if not m:
                raise SystemExit(f"bad seed '{part}': use numbers and ranges like 1-500")
            lo = int(m.group(1))
            hi = int(m.group(2)) if m.group(2) else lo
            seeds.extend(range(lo, hi + 1))
    return seeds


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("seeds", nargs="*", help='seeds: "1 2 3", "1-500"')
    ap.add_argument("--runner", required=True, help="the tarnwick-run executable")
    ap.add_argument("--work", required=True, help="scratch folder; failing cases stay there")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--no-c", action="store_true", help="random programs only")
    ap.add_argument("--elf", action="store_true",
                    help="run one ELF file on both sides, loaded with its data")
    args = ap.parse_args()

    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print(f"difftest: skipped, missing {' '.join(missing)}")
        return 77
    runner = pathlib.Path(args.runner).resolve()
    if not os.access(runner, os.X_OK):
        print(f"difftest: no runner at {runner}")
        return 1
    seeds = parse_seeds(args.seeds)
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="run-", dir=work))

    if args.elf:
        cases = [(f"random seed {s} {link}", random_elf_case, (s, link, runner, work))
                 for s in seeds for link in LINKS]
        if not args.no_c:
            for src in sorted((HERE / "c").glob("*.c")) + sorted((HERE / "elf").glob("*.c")):
                for opt in ("-O0", "-O2"):
                    for link in LINKS:
                        cases.append((f"C {src.parent.name}/{src.stem} {opt} {link}", c_elf_case,
                                      (src, opt, link, runner, work)))
    else:
        cases = [(f"random seed {s}", random_case, (s, runner, work)) for s in seeds]
        if not args.no_c:
            for src in sorted((HERE / "c").glob("*.c")):
                for opt in ("-O0", "-O2"):
                    cases.append((f"C {src.stem} {opt}", c_case, (src.stem, opt, runner, work)))

    passed, failed = {"random": 0, "C": 0}, {"random": 0, "C": 0}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(fn, *a): name for name, fn, a in cases}
        for future in concurrent.futures.as_completed(futures):
            name = futures[future]
            kind = "C" if name.startswith("C ") else "random"
            try:
                d, diffs = future.result()
            except (Failure, subprocess.TimeoutExpired) as e:
                failed[kind] += 1
                print(f"FAIL {name}: {e}")
                continue
            if diffs:
                failed[kind] += 1
                print(f"MISMATCH {name} (kept in {d}):")
                for line in diffs:
                    print(f"    {line}")
            else:
                passed[kind] += 1
                shutil.rmtree(d, ignore_errors=True)

    mode = ", from their ELF files" if args.elf else ""
    print(f"random programs{mode}: {passed['random']} passed, {failed['random']} failed")
    if not args.no_c:
        print(f"C programs (-O0 and -O2{mode}): {passed['C']} passed, {failed['C']} failed")
    total_failed = sum(failed.values())
    if total_failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"failing cases kept in {work}")
    print(f"{sum(passed.values())} passed, {total_failed} failed")
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
