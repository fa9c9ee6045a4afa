/* Recursion: the towers of Hanoi. To move n disks from one peg to another,
   move the n - 1 above out of the way, move the largest, then move the
   n - 1 back on top of it. Each call has its own frame on the stack (from
   0x1A40 down); the moves are written as pairs of peg letters into a
   .bss array, and main returns how many there were. */

#define DISKS 4

char moves[2 * ((1 << DISKS) - 1)]; /* "AC" = top disk of A onto C */
int count;

static void hanoi(int n, char from, char to, char spare)
{
    if (n == 0)
        return;
    hanoi(n - 1, from, spare, to);
    moves[2 * count] = from;
    moves[2 * count + 1] = to;
    count++;
    hanoi(n - 1, spare, to, from);
}

int main(void)
{
    hanoi(DISKS, 'A', 'C', 'B');
    return count;
}
