{
  while (x) z