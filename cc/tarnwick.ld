/* The memory map of a Simple Tarnwick program built by tarnwick-cc: one flat
 * RAM from address 0. The text comes first, so that the entry is at 0 where
 * Reset puts the PC; read-only data follows it, outside the text segment
 * (which only instructions may be fetched from, and no load may read).
 * .data runs at its address after .rodata and is also stored once more,
 * its load image, after .bss: the start-up code copies that back when the
 * program starts again after Reset, since memory keeps what the previous
 * run stored. The heap runs from the end of the image to the stack, a
 * NOBITS section at the top of memory.
 *
 *   -Wl,--defsym=__memory_size=SIZE   the whole memory (default 256 KiB)
 *   -Wl,--defsym=__stack_size=SIZE    the stack at its top (default 64 KiB)
 */
OUTPUT_ARCH(riscv)
ENTRY(_start)

__memory_size = DEFINED(__memory_size) ? __memory_size : 256K;
__stack_size = DEFINED(__stack_size) ? __stack_size : 64K;

PHDRS
{
    text PT_LOAD;
    data PT_LOAD;
    tls PT_TLS;
    stack PT_LOAD;
}

SECTIONS
{
    .text 0 : {
        KEEP(*(.text.start))
        *(.text.unlikely .text.unlikely.*)
        *(.text.startup .text.startup.*)
        *(.text .text.*)
        *(.gnu.linkonce.t.*)
    } :text

    .rodata : {
        *(.rodata .rodata.*)
        *(.gnu.linkonce.r.*)
        *(.srodata.cst16) *(.srodata.cst8) *(.srodata.cst4) *(.srodata.cst2)
        *(.srodata .srodata.*)
        *(.data.rel.ro .data.rel.ro.*)
        . = ALIGN(4);
        PROVIDE_HIDDEN(__preinit_array_start = .);
        KEEP(*(.preinit_array))
        PROVIDE_HIDDEN(__preinit_array_end = .);
        PROVIDE_HIDDEN(__init_array_start = .);
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        PROVIDE_HIDDEN(__init_array_end = .);
        PROVIDE_HIDDEN(__fini_array_start = .);
        KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
        KEEP(*(.fini_array .dtors))
        PROVIDE_HIDDEN(__fini_array_end = .);
    } :text

    /* A page of its own: a loader that maps pages (qemu-riscv32) gives the
     * text and the data different rights. */
    .data ALIGN(4096) : AT(__data_source) {
        __data_start = .;
        *(.data .data.*)
        *(.gnu.linkonce.d.*)
        . = ALIGN(8);
        PROVIDE(__global_pointer$ = . + 0x800);
        *(.sdata .sdata.* .sdata2.*)
        *(.gnu.linkonce.s.*)
    } :data

    /* The thread-local block, where tp points: errno lives there. */
    . = ALIGN(8);
    __tls_base = .;
    .tdata : AT(__data_source + (ADDR(.tdata) - __data_start)) {
        *(.tdata .tdata.* .gnu.linkonce.td.*)
    } :tls :data
    . = ALIGN(8);
    __data_end = .;

    .tbss (NOLOAD) : {
        __bss_start = .;
        *(.tbss .tbss.* .gnu.linkonce.tb.*)
        *(.tcommon)
    } :tls :data
    /* ld lets .tbss take no room of its own: keep its place. */
    . = ADDR(.tbss) + SIZEOF(.tbss);

    .bss (NOLOAD) : {
        *(.sbss .sbss.* .gnu.linkonce.sb.*)
        *(.bss .bss.* .gnu.linkonce.b.*)
        *(COMMON)
        . = ALIGN(8);
        __bss_end = .;
    } :data

    __data_source = __bss_end;
    __data_size = __data_end - __data_start;
    . = __data_source + __data_size;

    PROVIDE(end = .);
    PROVIDE(_end = .);
    PROVIDE(__end = .);
    PROVIDE(__heap_start = .);

    /* Where the program leaves the stack no room below the top, the stack
     * follows it, and the check at the end says what to raise. */
    __stack_base = __stack_size <= __memory_size && ((__memory_size - __stack_size) & ~15) >= .
                   ? (__memory_size - __stack_size) & ~15 : ALIGN(16);
    .stack __stack_base (NOLOAD) : AT(__stack_base) {
        . += __stack_size;
    } :stack
    __stack_top = ADDR(.stack) + SIZEOF(.stack);
    PROVIDE(__heap_end = ADDR(.stack));
    PROVIDE(__stack = __stack_top);

    /DISCARD/ : {
        *(.note .note.*)
        *(.eh_frame .eh_frame.*)
        *(.comment)
    }
}
ASSERT(__stack_top <= __memory_size, "tarnwick-cc: the program and its stack do not fit in __memory_size: raise it with -Wl,--defsym=__memory_size=SIZE, or lower __stack_size")
