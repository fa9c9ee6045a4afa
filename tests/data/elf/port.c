/* A global array that a link at 0 places over 0x1B00, where the window's
 * video port lies; to the program, and under qemu-riscv32, it is plain
 * memory. main returns the low byte of 1 + 2 + ... + 1024, which is 0. */
int values[1024];

int main(void) {
    for (int i = 0; i < 1024; ++i)
        values[i] = i + 1;
    int sum = 0;
    for (int i = 0; i < 1024; ++i)
        sum += values[i];
    return sum & 0xFF;
}
