/* exit() through picolibc's semihosting with a status from SEED (given
 * with -DSEED=N), 0 among them, after a line on stderr; the status goes
 * out through SYS_EXIT_EXTENDED, which both sides must honour. */
#include <stdio.h>
#include <stdlib.h>

#ifndef SEED
#define SEED 1
#endif

int main(void) {
    const int status = SEED % 4 == 0 ? 0 : SEED * 31 % 255 + 1;
    fprintf(stderr, "exiting with %d after %d\n", status, SEED);
    exit(status);
}
