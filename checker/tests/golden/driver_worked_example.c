/* Loops while x is nonzero, leaving once x exceeds 9. */
main()
{
    int x; /* counter */
    while (x) {
        if (x > 9) break;
        x++;
    }
}
