/* What only an ELF file carries: initialised globals, string literals, a
 * switch whose jump table lies in .rodata, and zeroed .bss. main's result,
 * the exit status, is 17 + 5 + 5 + 71 + 0 = 98. */
int primes[4] = {2, 3, 5, 7};
const char *greeting = "hello";
static const char *const words[] = {"one", "three", "seven"};
int zeroed[8];

static int length(const char *s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

__attribute__((noinline)) int pick(int x, int y) {
    switch (x) {
    case 0: return y + 1;
    case 1: return y * 3;
    case 2: return y - 7;
    case 3: return y ^ 0x40;
    case 4: return y << 2;
    case 5: return length(words[y % 3]);
    default: return -1;
    }
}

int main(void) {
    int sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += primes[i];
    sum += length(greeting);
    sum += pick(5, primes[2]) + pick(3, primes[3]);
    for (int i = 0; i < 8; ++i)
        sum += zeroed[i];
    zeroed[0] = sum;
    return sum;
}
