/* 64-bit arithmetic: multiply, divide and remainder (through the compiler's
 * helpers), shifts by every amount, comparisons, signed and unsigned. */
typedef unsigned int u32;
typedef unsigned long long u64;
typedef long long s64;

/* 64-bit constants would land in .rodata: build them from 32-bit halves. */
__attribute__((noinline)) static u64 join(u32 hi, u32 lo) { return (u64)hi << 32 | lo; }

u64 test(void) {
    u64 x = join(0x9E3779B9u, 0x7F4A7C15u), acc = 0;
    for (int i = 0; i < 64; ++i) {
        x ^= x << 7;
        x ^= x >> 9;
        u64 d = (x >> (i % 40)) | 1;
        s64 sx = (s64)x, sd = (s64)(d ^ (u64)i << 60);
        acc += x * d;
        acc ^= x / d + x % d;
        acc += (u64)(sx / (sd | 1)) ^ (u64)(sx % (sd | 1));
        acc = acc << (i & 63) | acc >> (-i & 63);
        acc += (sx >> i) ^ (u64)(x >> (63 - i));
        acc += (sx < sd) + 2 * (x < d) + 4 * (sx <= 0);
        acc ^= (u64)(u32)(x >> 32) * (u32)x;
        acc += (u64)((s64)(int)x * (s64)(int)(x >> 32));
    }
    volatile s64 m = (s64)join(0x80000000u, 0);
    acc ^= (u64)(m / 3) ^ (u64)(m % 7) ^ (u64)m / 5;
    return acc;
}
