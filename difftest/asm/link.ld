/* The machine's memory map, as the built-in assembler lays programs out:
   text from 0, the data sections from 0x1000 upward, each at its alignment.
   Sections named in one statement keep the order they have in the object.
   What no loaded section needs (the compiler's .comment, the stack note,
   unwind tables) is dropped. */
OUTPUT_ARCH(riscv)

SECTIONS
{
    . = 0;
    .text : { *(.text .text.*) }
    . = 0x1000;
    .rodata : { *(.rodata .rodata.* .srodata .srodata.*) }
    .data : { *(.data .data.*) }
    .sdata : { *(.sdata .sdata.*) }
    .sbss : { *(.sbss .sbss.*) }
    .bss : { *(.bss .bss.*) *(COMMON) }
    /DISCARD/ : { *(.comment) *(.note.GNU-stack) *(.eh_frame) }
}
