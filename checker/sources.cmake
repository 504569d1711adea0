# The comment checker's program code, above the platform seam: the sources
# that both the Linux and the DOS builds compile (paths relative to checker/).
set(checker_sources
  scanner.cpp
  analysis.cpp
  driver.cpp
  text_stream.cpp
  text_files.cpp
)
