// pcsim: the scripted runner of the keyboard programs (pcsim --help).
#include <iostream>
#include <string>
#include <vector>

#include "Pcsim.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return host::RunPcsim(words, std::cout, std::cerr);
}
