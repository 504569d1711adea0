# The comment checker's program code, above the platform seam: the sources
# that both the Linux and the DOS builds compile (paths relative to checker/).
set(checker_sources
  scanner.cpp
  analysis.cpp
  driver.cpp
  text_stream.cpp
  text_files.cpp
)

# The host build's second way of the line analysis (mask_analysis.cpp),
# which the driver takes where CHECKER_MASK_ANALYSIS is defined; the DOS
# build keeps the token-by-token one of analysis.cpp alone.
set(checker_host_sources
  mask_analysis.cpp
)
