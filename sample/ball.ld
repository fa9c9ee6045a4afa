/* Memory of the simulated machine: text from 0, variables, heap and stack
   from 0x1000. Only .text is loaded, so data must not need initialising. */
OUTPUT_ARCH(riscv)
ENTRY(main)

MEMORY
{
    ROM (rwx) : ORIGIN = 0x00000000, LENGTH = 0x01000
    RAM (rwx) : ORIGIN = 0x00001000, LENGTH = 0x01000
}

__heap_size = 0x200;
__stack_size = 0x800;

SECTIONS
{
    .text :
    {
        *(.text .text.*)
    } > ROM

    .data :
    {
        *(.sdata .sdata.* .data .data.*)
        *(.sbss .sbss.* .bss .bss.* COMMON)
    } > RAM

    .heap (NOLOAD) : ALIGN(16)
    {
        _sheap = .;
        . += __heap_size;
    } > RAM

    .stack (NOLOAD) :
    {
        _estack = .;
        . += __stack_size;
        _sstack = .;
    } > RAM

    /DISCARD/ : { *(.comment) *(.note.GNU-stack) }
}
