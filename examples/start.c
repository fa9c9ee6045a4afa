/* The entry point of the C examples. No operating system starts them, so
   _start calls main and hands its result to the exit call: ECALL with
   a7 = 93 and the status in a0, as on Linux. tarnwick-run --ecall-exit
   ends the run there; the window ignores ECALL, so the program then waits
   in the loop below. Name this file first when you link, and _start lies
   at address 0. */
int main(void);

void _start(void)
{
    register int status asm("a0") = main();
    register int call asm("a7") = 93;
    asm volatile("ecall" : : "r"(status), "r"(call));
    for (;;)
        ;
}
