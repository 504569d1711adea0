/*
 * Answers name lookups, the printable name list and the unknown-name message from the one table
 * kbd::Programs, so an entry added there appears in all three, in table order.
 */
#include "ProgramTable.h"

#include "../../kbd/tools/Programs.h"

namespace host {

pcat::ProgramMain FindProgram(std::string_view name) {
  for (const kbd::ProgramEntry& entry : kbd::Programs) {
    // Whole names are compared, with case significant: "Scanmon" does not find "scanmon".
    if (name == entry.name) return entry.main;
  }
  return nullptr;
}

std::string ProgramNameList() {
  std::string list;
  for (const kbd::ProgramEntry& entry : kbd::Programs) {
    if (!list.empty()) list += ", ";
    list += entry.name;
  }
  return list;
}

std::string UnknownProgramMessage(std::string_view name) {
  return "unknown program '" + std::string(name) + "' (one of " + ProgramNameList() + ")";
}

}  // namespace host
