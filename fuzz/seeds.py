#!/usr/bin/env python3
"""Writes the seed corpora fuzz/corpus/fuzz_listing and fuzz/corpus/fuzz_core.

Needs the riscv64-unknown-elf binutils. The corpora are committed; run this
again only to change them.
"""
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CROSS = "riscv64-unknown-elf-"

PROGRAMS = {
    "alu": """
        li a0, -1
        li a1, 0x80000000
        add a2, a0, a1
        sub a3, a1, a0
        sll a4, a0, a1
        srl a5, a1, a0
        sra a6, a1, a0
        slt a7, a0, a1
        sltu s2, a0, a1
        xor s3, a0, a1
        or s4, a0, a1
        and s5, a0, a1
        slli t0, a0, 31
        srli t1, a1, 31
        srai t2, a1, 31
        slti t3, a0, -2048
        sltiu t4, a0, -1
        xori t5, a0, 2047
        ori t6, a1, -1
        andi s6, a1, 255
        lui s7, 0xfffff
        auipc s8, 0x80000
    """,
    "muldiv": """
        li a0, 0x80000000
        li a1, -1
        mul a2, a0, a1
        mulh a3, a0, a1
        mulhsu a4, a0, a1
        mulhu a5, a0, a1
        div a6, a0, a1
        divu a7, a0, a1
        rem s2, a0, a1
        remu s3, a0, a1
        div s4, a0, zero
        rem s5, a0, zero
        divu s6, a1, zero
        remu s7, a1, zero
    """,
    "memory": """
        addi s0, zero, 0x200
        li a0, 0x8091a2b3
        sw a0, 0(s0)
        sw a0, 5(s0)
        sh a0, 11(s0)
        sb a0, 14(s0)
        lw a1, 1(s0)
        lh a2, 3(s0)
        lhu a3, 5(s0)
        lb a4, 7(s0)
        lbu a5, 7(s0)
        lw a6, -4(s0)
        sw a0, 0(zero)
        lw a7, 0x3fe(s0)
    """,
    "control": """
        li a0, 3
    loop:
        addi a0, a0, -1
        bnez a0, loop
        beq a0, zero, 1f
        ebreak
    1:  blt a0, a1, 2f
        bge a1, a0, 2f
    2:  bltu a0, a1, 3f
        bgeu a1, a0, 3f
    3:  jal ra, 4f
        fence
    4:  auipc t0, 0
        jalr t1, 12(t0)
        ecall
        csrrs a2, cycle, zero
        jalr zero, 0(zero)
    """,
    "illegal": """
        nop
        .word 0x04000033
        .word 0x00001067
        .word 0xfe005013
        .word 0x00003003
        .word 0x00003023
        .word 0x00002063
        .word 0x00000000
        .word 0xffffffff
    """,
}


def assemble(source, tmp):
    src = pathlib.Path(tmp) / "p.s"
    obj = pathlib.Path(tmp) / "p.o"
    elf = pathlib.Path(tmp) / "p.elf"
    src.write_text(".text\n.globl _start\n_start:\n" + source + "\n")
    subprocess.run([CROSS + "as", "-march=rv32im_zicsr", "-mabi=ilp32", "-o", obj, src], check=True)
    subprocess.run([CROSS + "ld", "-melf32lriscv", "-Ttext=0", "-o", elf, obj], check=True)
    listing = subprocess.run([CROSS + "objdump", "-d", elf], check=True, capture_output=True,
                             text=True).stdout
    binary = pathlib.Path(tmp) / "p.bin"
    subprocess.run([CROSS + "objcopy", "-O", "binary", "-j", ".text", elf, binary], check=True)
    return listing, binary.read_bytes()


def core_seed(code, memory_size=0x400, near=0, regs=None, text_start=0, raw_pc=False, pc=0):
    regs = regs or {}
    head = struct.pack("<HHBBII", memory_size - 4, len(code), 0x80 | text_start if text_start
                       else 0, 1 if raw_pc else 0, pc, near)
    body = b"".join(struct.pack("<I", regs.get(i, 0) & 0xFFFFFFFF) for i in range(1, 32))
    return head + body + code


def listing_seed(text, memory_size=0x2000, flags=0):
    return struct.pack("<BH", flags, memory_size) + text.encode("latin-1")


def main():
    listing_dir = HERE / "corpus" / "fuzz_listing"
    core_dir = HERE / "corpus" / "fuzz_core"
    listing_dir.mkdir(parents=True, exist_ok=True)
    core_dir.mkdir(parents=True, exist_ok=True)
    seeds_listing, seeds_core = {}, {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, source in PROGRAMS.items():
            listing, code = assemble(source, tmp)
            seeds_listing[name] = listing_seed(listing)
            seeds_core[name] = core_seed(code, near=0xFFFFFFFE, regs={8: 0x200, 11: 5})
        _, code = assemble(PROGRAMS["memory"], tmp)
        seeds_core["memory-small"] = core_seed(code, memory_size=0x210, regs={8: 0x200})
        seeds_core["text-start"] = core_seed(code, text_start=0x40, regs={8: 0x3e})
        seeds_core["raw-pc"] = core_seed(code, raw_pc=True, pc=0xFFFFFFFE)

    body = ("   0:\t00100513          \tli\ta0,1\n"
            "   4:\t0000006f          \tj\t4\n")
    seeds_listing["heading-flag"] = listing_seed(body, flags=1)
    seeds_listing["crlf-compressed"] = listing_seed(
        "x\r\nDisassembly of section .text:\r\n\r\n0000000000000000 <_start>:\r\n"
        "  0:\t2e30                \tfld\tfa2,88(a2)\r\n"
        "  2:\t00008067          \tret\r\n"
        "Disassembly of section .data:\r\n  10:\t00000013\tnop\r\n")
    seeds_listing["overflow"] = listing_seed(
        "Disassembly of section .text:\n   0:\t00000013\tnop\n100000000:\t00000013\tnop\n")
    seeds_listing["outside"] = listing_seed(
        "Disassembly of section .text:\n   0:\t00000013\tnop\n  20:\t00000013\tnop\n",
        memory_size=0x10)
    seeds_listing["odd-fields"] = listing_seed(
        "Disassembly of section .text:\n\x0b 40:\tzz12 4GH \tx\x00y\n  10:\tFFFFFFFF  a b  c \n"
        "\xe9\xff:  12345678 \t\t op\n", memory_size=0xFFFF, flags=2 | 4)
    seeds_listing["no-memory"] = listing_seed(body, memory_size=0, flags=1)
    # Rows the rules read in a surprising way, and a symbol line.
    odd_rows = ("00000000 <f>:\n   0:\t00000013\tnop\nq:\t00100073\tebreak\n"
                "40 00000013 nop\n   8:\t0000001g\tnop\n")
    seeds_listing["odd-rows"] = listing_seed(odd_rows, flags=1)
    # The same repeated 2^15 + 1 times (flag bit 7): a long listing.
    seeds_listing["repeated"] = listing_seed(odd_rows, memory_size=0xFFFF, flags=0x80 | 15 << 3 | 1)
    sample = (HERE.parent / "loader" / "sample" / "ball.lst").read_text().splitlines(True)
    seeds_listing["sample"] = listing_seed("".join(sample[:60]))

    for name, data in seeds_listing.items():
        (listing_dir / name).write_bytes(data)
    for name, data in seeds_core.items():
        (core_dir / name).write_bytes(data)


if __name__ == "__main__":
    main()
