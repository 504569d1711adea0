/* Ends its string at the escaped quote, so the comment opener swallows all that follows. */
x = "a\"b { if /* c";
'"' '{' '\"'
lab: a?b:c; case 1: default: ifx: returning
