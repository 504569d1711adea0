main()
{
    x; /* c */
}
if (junk) {
while
