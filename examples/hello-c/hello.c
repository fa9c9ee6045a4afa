/* Hello, world in C: printf writes through the machine's write call, and
 * returning from main ends the program with status 0. */
#include <stdio.h>

int main(void) {
    printf("Hello, %s!\n", "world");
    return 0;
}
