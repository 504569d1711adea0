/* sample.c - a small C program to try the comment checker on.
   Run "vemo sample.c" and compare the listing with this file;
   the report vemo.err names the lines that lack a comment. */

#include <stdio.h>

/* Counts the words of one line of text. */
int count_words(const char *text)
{
    int words = 0;      /* words seen so far */
    int inside = 0;     /* 1 while in a word */

    while (*text != '\0') {
        if (*text == ' ' || *text == '\t') {   /* a gap ends a word */
            inside = 0;
        } else if (!inside) {
            inside = 1;
            words++;
        }
        text++;
    }
    return words;
}

int main(void)
{
    char line[200];
    int total = 0;

    while (fgets(line, sizeof line, stdin) != NULL) {
        total += count_words(line);
        if (total > 10000)
            goto done;          /* enough for a sample */
    }
done:
    printf("%d words; {braces} in a string are not seen\n", total);
    switch (total) {
    case 0:
        return 1;
    default:                    /* some words */
        break;
    }
    return 0;
}
