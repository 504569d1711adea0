main()
{
    int x; /* counter */
    if (x) {
        x = 1;
    }
lab: goto lab;
/* a */ /* b */ c

x = 1; /**/
  /* open
  close */
/*
   */
/*
   */   
   */
