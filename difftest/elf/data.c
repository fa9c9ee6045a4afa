/* What a program has beyond its code, which only its ELF file carries:
 * initialised globals of every width, string literals, a switch whose jump
 * table lies in .rodata, a table of function pointers in .data, zeroed .bss,
 * struct copies, and 64-bit division through libgcc, whose helpers read
 * __clz_tab from .rodata. Globals are written as well as read, so that
 * neither -O0 nor -O2 folds them away. */
typedef unsigned int u32;
typedef unsigned long long u64;

struct point {
    short x, y;
    const char *label;
};

struct point points[] = {
    {3, -4, "north"}, {-7, 12, "south-west"}, {100, -200, "far away"}, {0, 0, ""}};
int primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
signed char deltas[] = {-1, 5, -128, 127, 0, 33};
unsigned short widths[] = {0xFFFF, 0x8000, 0x1234, 7};
u64 big = 0x123456789ABCDEF0ull;
const char greeting[] = "Hello, world";
static const char *const words[] = {"alpha",   "beta", "gamma", "delta",
                                    "epsilon", "zeta", "eta",   "theta"};
char scratch[96];
int tally[16];
static int calls;

static int length(const char *s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

/* Case bodies of different kinds: a jump table, not a table of values. */
__attribute__((noinline)) static int step(int op, int acc, int v) {
    switch (op) {
    case 0: return acc + v;
    case 1: return acc - v * 3;
    case 2: return acc ^ (v << 5);
    case 3: return acc * (v | 1);
    case 4: return acc / (v ? v : 1);
    case 5: return acc % (v + 17);
    case 6: return (int)((u32)acc >> 3 | (u32)v << 20);
    case 7: return acc + length(words[v & 7]);
    case 8: return acc - deltas[(u32)v % 6];
    case 9: return acc + widths[v & 3];
    default: return ~acc;
    }
}

static int twice(int x) {
    ++calls;
    return 2 * x;
}
static int negate(int x) {
    ++calls;
    return -x;
}
static int square(int x) {
    ++calls;
    return x * x;
}
int (*hooks[])(int) = {twice, negate, square};

static char *append(char *p, const char *s) {
    while (*s)
        *p++ = *s++;
    *p = 0;
    return p;
}

int main(void) {
    int acc = 1;
    for (int i = 0; i < 40; ++i) {
        acc = step(primes[i % 12] % 11, acc, primes[(i * 7) % 12] + i);
        tally[i & 15] += acc & 0xFF;
    }
    struct point far = points[2], sum = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        sum.x = (short)(sum.x + points[i].x);
        sum.y = (short)(sum.y + points[i].y);
        acc += length(points[i].label);
    }
    points[3] = far;
    char *p = scratch;
    for (int i = 0; i < 8; i += 3)
        p = append(append(p, words[i]), " ");
    p = append(p, greeting);
    acc ^= length(scratch) << 8;
    for (int i = 0; i < 3; ++i)
        acc += hooks[i](acc & 0xFFF);
    big = big / (u64)(u32)(acc | 1) + big % 1000003u;
    for (int i = 0; i < 16; ++i)
        acc += tally[i];
    return acc ^ (int)(u32)big ^ (int)(big >> 32) ^ sum.x ^ sum.y ^ calls ^ points[3].x;
}
