/* open
if (x) {
"str
