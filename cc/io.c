/* tarnwick-cc's input and output: picolibc's stdin, stdout and stderr, its
 * sbrk and _exit, over the machine's environment calls in their Linux
 * numbering (read 63, write 64, exit 93, brk 214), which qemu-riscv32
 * serves the same way.
 *
 * Output is gathered per line and written when a line ends, the buffer is
 * full, the program reads or it ends; stdout goes out before stderr, so the
 * two keep their order where they meet in one console. read, write and sbrk
 * are weak, so that a program may name a function of its own so. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

enum { SYS_read = 63, SYS_write = 64, SYS_exit = 93, SYS_brk = 214 };

static long env_call(long number, long a0, long a1, long a2) {
    register long r_a0 __asm__("a0") = a0;
    register long r_a1 __asm__("a1") = a1;
    register long r_a2 __asm__("a2") = a2;
    register long r_a7 __asm__("a7") = number;
    __asm__ volatile("ecall" : "+r"(r_a0) : "r"(r_a1), "r"(r_a2), "r"(r_a7) : "memory");
    return r_a0;
}

__attribute__((weak)) ssize_t write(int fd, const void *bytes, size_t count) {
    return env_call(SYS_write, fd, (long)bytes, (long)count);
}

__attribute__((weak)) ssize_t read(int fd, void *bytes, size_t count) {
    return env_call(SYS_read, fd, (long)bytes, (long)count);
}

/* brk(0) is the current break; brk(address) the new one, or the old one
 * when the machine refuses. */
__attribute__((weak)) void *sbrk(ptrdiff_t increment) {
    static uintptr_t current;
    if (current == 0)
        current = (uintptr_t)env_call(SYS_brk, 0, 0, 0);
    const uintptr_t wanted = current + (uintptr_t)increment;
    if ((increment > 0 && wanted < current) || (increment < 0 && wanted > current) ||
        (uintptr_t)env_call(SYS_brk, (long)wanted, 0, 0) != wanted)
        return (void *)-1;
    const uintptr_t old = current;
    current = wanted;
    return (void *)old;
}

struct stream {
    FILE file; /* first: picolibc hands the FILE back to us */
    int fd;
    unsigned used;
    char *buffer;
    unsigned size;
};

static char out_buffer[256], err_buffer[128], in_buffer[256];

static int put(char c, FILE *file);
static int get(FILE *file);
static int flush(FILE *file);

static struct stream out = {FDEV_SETUP_STREAM(put, NULL, flush, _FDEV_SETUP_WRITE), 1, 0,
                            out_buffer, sizeof out_buffer};
static struct stream err = {FDEV_SETUP_STREAM(put, NULL, flush, _FDEV_SETUP_WRITE), 2, 0,
                            err_buffer, sizeof err_buffer};
static struct stream in = {FDEV_SETUP_STREAM(NULL, get, NULL, _FDEV_SETUP_READ), 0, 0,
                           in_buffer, sizeof in_buffer};
static unsigned in_next;

FILE *const stdin = &in.file;
FILE *const stdout = &out.file;
FILE *const stderr = &err.file;

static int drain(struct stream *s) {
    const char *p = s->buffer;
    unsigned left = s->used;
    s->used = 0;
    while (left > 0) {
        const long written = env_call(SYS_write, s->fd, (long)p, (long)left);
        if (written <= 0)
            return EOF;
        p += written;
        left -= (unsigned)written;
    }
    return 0;
}

static int flush(FILE *file) {
    struct stream *s = (struct stream *)file;
    if (s == &err && drain(&out) != 0)
        return EOF;
    return drain(s);
}

static int put(char c, FILE *file) {
    struct stream *s = (struct stream *)file;
    s->buffer[s->used++] = c;
    if ((c == '\n' || s->used == s->size) && flush(file) != 0)
        return _FDEV_ERR;
    return (unsigned char)c;
}

static int get(FILE *file) {
    (void)file;
    if (in_next == in.used) {
        flush(stdout);
        flush(stderr);
        const long got = env_call(SYS_read, 0, (long)in_buffer, (long)sizeof in_buffer);
        if (got < 0)
            return _FDEV_ERR;
        if (got == 0)
            return _FDEV_EOF;
        in.used = (unsigned)got;
        in_next = 0;
    }
    return (unsigned char)in_buffer[in_next++];
}

void _exit(int status) {
    flush(stderr);
    for (;;)
        env_call(SYS_exit, status, 0, 0);
}
