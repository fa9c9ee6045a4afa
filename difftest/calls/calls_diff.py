#!/usr/bin/env python3
"""Differential test of the environment calls: tarnwick-run against
qemu-riscv32 (Linux's calls) and qemu-system-riscv32 (semihosting).

- Assembly programs of calls_gen.py (write, read, brk, exit), one per seed,
  linked with tarnwick-cc's linker script: the same ELF file and the same
  input on both sides; standard output (which ends with the registers),
  standard error and the exit status must be equal.
- The C programs of c/, built with tarnwick-cc at -O0 and -O2 for 1 MiB of
  memory (qemu-riscv32's heap has no such end: a program must stay well
  inside it), each run on an input made from every seed: output, errors
  and status as above.
- The C programs of semihost/, built with -DSEED=N for every seed, twice:
  for qemu's virt board (RAM at 0x80000000, picolibc's own linker script
  and start-up) and with tarnwick-cc --oslib=semihost for us; both without
  input (qemu's SYS_READC gives wrong bytes from a pipe and waits forever at
  its end). qemu writes the console (stdout and stderr alike) to its
  standard output; ours is its standard output followed by its standard
  error (each program writes to only one of them).

Our side runs `tarnwick-run --report /dev/null prog.elf < in`: standard
output holds the program's output alone, and the exit status is the
program's, modulo 256.

Exit status: 0 all passed, 1 a mismatch or a broken build, 77 a tool is
missing.
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent))
import calls_gen  # noqa: E402
from difftest import Failure, conclude, parse_seeds, tally  # noqa: E402

CROSS = "riscv64-unknown-elf-"
TOOLS = [CROSS + "gcc", "qemu-riscv32", "qemu-system-riscv32"]
LAYOUT = HERE.parent.parent / "cc" / "tarnwick.ld"
ARCH = ["-march=rv32im", "-mabi=ilp32"]
C_FLAGS = ["-Wall", "-Wextra", "-Werror"]
# The C programs take up to a few hundred KB of heap: linked for 1 MiB.
C_MEMORY = "-Wl,--defsym=__memory_size=0x100000"
OPTS = ["-O0", "-O2"]
VIRT = ["--specs=picolibc.specs", "--oslib=semihost", "--crt0=semihost",
        "-Wl,--defsym=__flash=0x80000000", "-Wl,--defsym=__flash_size=0x100000",
        "-Wl,--defsym=__ram=0x80100000", "-Wl,--defsym=__ram_size=0x100000"]
QEMU_VIRT = ["qemu-system-riscv32", "-M", "virt", "-bios", "none", "-display", "none",
             "-serial", "none", "-monitor", "none", "-chardev", "stdio,id=console",
             "-semihosting-config", "enable=on,target=native,chardev=console", "-kernel"]
ABI = ["ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
       "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4",
       "t5", "t6"]
REGISTER_BYTES = 4 * len(ABI)


def checked(cmd, what):
    r = subprocess.run([str(c) for c in cmd], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise Failure(f"{what} failed:\n{r.stderr.strip() or r.stdout.strip()}")


def run(cmd, stdin, timeout=60):
    """(stdout, stderr, status) of a run; stdin a file name or None."""
    with open(stdin or os.devnull, "rb") as f:
        r = subprocess.run([str(c) for c in cmd], stdin=f, capture_output=True, timeout=timeout)
    return r.stdout, r.stderr, r.returncode


def show(data, at):
    return repr(data[max(0, at - 20):at + 20])


def differences(ours, theirs, who, registers=False):
    """What differs between (stdout, stderr, status) of tarnwick-run and of `who`."""
    diffs = []
    for name, a, b in (("stdout", ours[0], theirs[0]), ("stderr", ours[1], theirs[1])):
        if a == b:
            continue
        if registers and name == "stdout" and len(a) >= REGISTER_BYTES and \
                len(b) >= REGISTER_BYTES and a[:-REGISTER_BYTES] == b[:-REGISTER_BYTES]:
            ra = struct.unpack(f"<{len(ABI)}I", a[-REGISTER_BYTES:])
            rb = struct.unpack(f"<{len(ABI)}I", b[-REGISTER_BYTES:])
            diffs += [f"{n}: tarnwick-run {x:08X}, {who} {y:08X}"
                      for n, x, y in zip(ABI, ra, rb) if x != y]
            continue
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        diffs.append(f"{name}: {len(a)} bytes from tarnwick-run, {len(b)} from {who}; first "
                     f"difference at byte {at}: {show(a, at)} against {show(b, at)}")
    if ours[2] != theirs[2]:
        diffs.append(f"exit status: tarnwick-run {ours[2]}, {who} {theirs[2]}")
    return diffs


def ours(runner, elf, stdin):
    return run([runner, "--report", os.devnull, elf], stdin)


def asm_case(seed, runner, work):
    d = work / f"asm-{seed}"
    d.mkdir(parents=True, exist_ok=True)
    src, elf, stdin = d / "prog.S", d / "prog.elf", d / "input"
    src.write_text(calls_gen.program(seed))
    stdin.write_bytes(calls_gen.program_input(seed))
    checked([CROSS + "gcc", *ARCH, "-nostdlib", "-nostartfiles", "-T", LAYOUT, "-o", elf, src],
            "build")
    return d, differences(ours(runner, elf, stdin), run(["qemu-riscv32", elf], stdin),
                          "qemu-riscv32", registers=True)


def c_input(seed):
    """Text for the programs of c/: numbers of every size, words, long and
    empty lines, now and then a byte outside ASCII or no final newline."""
    rng = random.Random(f"c input {seed}")
    if rng.random() < 0.08:
        return b""
    first = [str(rng.choice([0, 1, 5, 250, 999, 3000, -12, rng.randint(0, 3000)]))]
    tokens = []
    for _ in range(rng.randint(1, 400)):
        r = rng.random()
        if r < 0.4:
            tokens.append(str(rng.choice([rng.randint(-1000, 1000), rng.randint(-2**31, 2**31 - 1),
                                          rng.randint(2**31, 2**33), 0])))
        elif r < 0.75:
            tokens.append("".join(rng.choice("abcxyzQRS-+.") for _ in range(rng.randint(1, 12))))
        elif r < 0.9:
            tokens.append("\n" * rng.randint(1, 2))
        elif r < 0.97:
            tokens.append("w" * rng.randint(60, 200))
        else:
            tokens.append(bytes([rng.randrange(128, 256)]).decode("latin-1"))
    text = " ".join(first + tokens)
    if rng.random() < 0.8:
        text += "\n"
    return text.encode("latin-1")


def build_c(src, opt, cc, work):
    elf = work / f"c-{src.stem}{opt}.elf"
    checked([cc, opt, *C_FLAGS, C_MEMORY, src, "-o", elf], f"tarnwick-cc {opt} {src.name}")
    return elf


def c_case(elf, name, seed, runner, work):
    d = work / f"{name}-{seed}"
    d.mkdir(parents=True, exist_ok=True)
    stdin = d / "input"
    stdin.write_bytes(c_input(seed))
    return d, differences(ours(runner, elf, stdin), run(["qemu-riscv32", elf], stdin),
                          "qemu-riscv32")


def semihost_case(src, seed, runner, cc, work):
    d = work / f"semihost-{src.stem}-{seed}"
    d.mkdir(parents=True, exist_ok=True)
    virt, mine = d / "virt.elf", d / "tarnwick.elf"
    checked([CROSS + "gcc", *ARCH, *VIRT, "-O2", *C_FLAGS, f"-DSEED={seed}", src, "-o", virt],
            "build for virt")
    checked([cc, "--oslib=semihost", "-O2", *C_FLAGS, f"-DSEED={seed}", src, "-o", mine],
            "tarnwick-cc --oslib=semihost")
    out, err, status = ours(runner, mine, None)
    theirs = run([*QEMU_VIRT, virt], None)
    return d, differences((out + err, b"", status), theirs, "qemu-system-riscv32")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("seeds", nargs="*", help='seeds: "1 2 3", "1-500"')
    ap.add_argument("--runner", required=True, help="the tarnwick-run executable")
    ap.add_argument("--cc", help="tarnwick-cc (default: beside the runner)")
    ap.add_argument("--work", required=True, help="scratch folder; failing cases stay there")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", choices=["asm", "c", "semihost"], help="one kind of program")
    args = ap.parse_args()

    missing = [t for t in TOOLS if shutil.which(t) is None]
    picolibc = subprocess.run([CROSS + "gcc", "-print-file-name=picolibc.specs"],
                              capture_output=True, text=True).stdout.strip() \
        if CROSS + "gcc" not in missing else ""
    if not picolibc.startswith("/"):
        missing.append("picolibc (picolibc-riscv64-unknown-elf)")
    if missing:
        print(f"difftest-calls: skipped, missing {', '.join(missing)}")
        return 77
    runner = pathlib.Path(args.runner).resolve()
    cc = pathlib.Path(args.cc).resolve() if args.cc else runner.parent / "tarnwick-cc"
    for tool in (runner, cc):
        if not os.access(tool, os.X_OK):
            print(f"difftest-calls: no {tool.name} at {tool}")
            return 1
    seeds = parse_seeds(args.seeds or ["1-20"])
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="run-", dir=work))
    kinds = [args.only] if args.only else ["asm", "c", "semihost"]

    passed = {k: 0 for k in kinds}
    failed = {k: 0 for k in kinds}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        cases = []
        if "asm" in kinds:
            cases += [("asm", f"assembly seed {s}", pool.submit(asm_case, s, runner, work))
                      for s in seeds]
        if "c" in kinds:
            builds = {(src, opt): pool.submit(build_c, src, opt, cc, work)
                      for src in sorted((HERE / "c").glob("*.c")) for opt in OPTS}
            for (src, opt), build in builds.items():
                name = f"{src.stem}{opt}"
                try:
                    elf = build.result()
                except (Failure, subprocess.TimeoutExpired) as e:
                    failed["c"] += 1
                    print(f"FAIL C {name}: {e}")
                    continue
                cases += [("c", f"C {name} seed {s}", pool.submit(c_case, elf, name, s, runner, work))
                          for s in seeds]
        if "semihost" in kinds:
            cases += [("semihost", f"semihost {src.stem} seed {s}",
                       pool.submit(semihost_case, src, s, runner, cc, work))
                      for src in sorted((HERE / "semihost").glob("*.c")) for s in seeds]
        for kind, name, future in cases:
            tally(name, kind, future, passed, failed)

    titles = {"asm": "assembly programs against qemu-riscv32",
              "c": "C programs (-O0 and -O2) against qemu-riscv32",
              "semihost": "semihosting programs against qemu-system-riscv32"}
    for k in kinds:
        print(f"{titles[k]}: {passed[k]} passed, {failed[k]} failed")
    return conclude(work, passed, failed)


if __name__ == "__main__":
    sys.exit(main())
