/* The qemu side's report: the 32 registers as "NAME HHHHHHHH" lines, the way
 * tarnwick-run --regs prints them; dump_registers then exits with 0. Kept
 * free of initialised data so that it links into text-only programs too. */
typedef unsigned int u32;

static long sys3(long n, long a, long b, long c) {
    register long a0 __asm__("a0") = a;
    register long a1 __asm__("a1") = b;
    register long a2 __asm__("a2") = c;
    register long a7 __asm__("a7") = n;
    __asm__ volatile("ecall" : "+r"(a0) : "r"(a1), "r"(a2), "r"(a7) : "memory");
    return a0;
}

static char *put(char *p, u32 name0, u32 name1) {
    /* Names packed little-endian in two words, up to 8 characters. */
    for (int i = 0; i < 4 && (name0 >> (8 * i) & 0xFF); ++i)
        *p++ = (char)(name0 >> (8 * i));
    for (int i = 0; i < 4 && (name1 >> (8 * i) & 0xFF); ++i)
        *p++ = (char)(name1 >> (8 * i));
    return p;
}

static u32 pack(char a, char b, char c, char d) {
    return (u32)(unsigned char)a | (u32)(unsigned char)b << 8 | (u32)(unsigned char)c << 16 |
           (u32)(unsigned char)d << 24;
}

static char *name(char *p, int i) {
    if (i == 0) return put(p, pack('z', 'e', 'r', 'o'), 0);
    if (i == 1) return put(p, pack('r', 'a', 0, 0), 0);
    if (i == 2) return put(p, pack('s', 'p', 0, 0), 0);
    if (i == 3) return put(p, pack('g', 'p', 0, 0), 0);
    if (i == 4) return put(p, pack('t', 'p', 0, 0), 0);
    char kind;
    int n;
    if (i <= 7)
        kind = 't', n = i - 5;
    else if (i <= 9)
        kind = 's', n = i - 8;
    else if (i <= 17)
        kind = 'a', n = i - 10;
    else if (i <= 27)
        kind = 's', n = i - 16;
    else
        kind = 't', n = i - 25;
    *p++ = kind;
    if (n >= 10) *p++ = '1', n -= 10;
    *p++ = (char)('0' + n);
    return p;
}

/* Returns: under tarnwick-run the write is a no-op ECALL and the program goes on. */
void print_registers(const u32 *regs) {
    char buffer[32 * 16];
    char *p = buffer;
    for (int i = 0; i < 32; ++i) {
        p = name(p, i);
        *p++ = ' ';
        for (int d = 7; d >= 0; --d) {
            u32 v = regs[i] >> (4 * d) & 0xF;
            *p++ = (char)(v < 10 ? '0' + v : 'A' + v - 10);
        }
        *p++ = '\n';
    }
    sys3(64, 1, (long)buffer, p - buffer); /* write */
}

void dump_registers(const u32 *regs) {
    print_registers(regs);
    sys3(93, 0, 0, 0); /* exit */
    for (;;) {
    }
}
