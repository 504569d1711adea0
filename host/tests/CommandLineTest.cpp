/*
 * Checks how pcsim's command line is divided between its own options and the simulated program's
 * arguments, and that the help text keeps its essential parts. Parsed feeds a word list to
 * ParseCommandLine and flattens the answer into one line, so a table row pairs the words with a
 * single expected string. The help test instead searches HelpText for fragments, which leaves its
 * layout and order free to change.
 */
#include "../pcsim/CommandLine.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The options as one line, or the error.
std::string Parsed(const std::vector<std::string>& words) {
  const CommandLineParse parse = ParseCommandLine(words);
  // Empty options mean failure, so this check must come before the dereference below. Errors share
  // the one string with successes and are told apart by the prefix.
  if (!parse.options) return "error: " + parse.error;
  const PcsimOptions& options = *parse.options;
  // Help hides whatever was parsed beside it: --state --help scanmon gives just "help".
  if (options.help) return "help";
  std::string text = "program=" + options.program;
  for (const std::string& argument : options.arguments) text += " arg=" + argument;
  if (options.script_path) text += " script=" + *options.script_path;
  if (options.trace_path) text += " trace=" + *options.trace_path;
  if (options.screen) text += " screen";
  if (options.state) text += " state";
  // The parts appear in this fixed order, not as typed, and a limit equal to the default leaves no
  // mark in the text.
  if (options.time_limit_us != DefaultTimeLimit_us) {
    text += " limit=" + std::to_string(options.time_limit_us) + "us";
  }
  return text;
}

TEST(PcsimCommandLine, OptionsComeBeforeTheProgram) {
  struct Case {
    std::vector<std::string> words;
    const char* parsed;
  };
  // The first word that is not an option names the program, and what follows belongs to the
  // program, even --state or --help. A bare -- ends pcsim's options early, so --odd-name can stand
  // as a program name; names are not checked against the known programs at this stage. A value may
  // be the next word or follow an equals sign, and --script= counts as having none. Times need a
  // unit and must be above zero: 1500ms becomes 1500000us.
  const Case cases[] = {
      {{"scanmon"}, "program=scanmon"},
      {{"scanmon", "-T"}, "program=scanmon arg=-T"},
      {{"scanmon", "-T", "--state"}, "program=scanmon arg=-T arg=--state"},
      {{"--script", "a.txt", "--screen", "--state", "--trace", "t.log", "tastkenn"},
       "program=tastkenn script=a.txt trace=t.log screen state"},
      {{"--script=a.txt", "--trace=t.log", "xlattest"},
       "program=xlattest script=a.txt trace=t.log"},
      {{"--", "--odd-name"}, "program=--odd-name"},
      {{"--state", "--", "scanmon", "--help"}, "program=scanmon arg=--help state"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--state", "--help", "scanmon"}, "help"},
      {{"scanmon", "--help"}, "program=scanmon arg=--help"},
      {{}, "error: no program named"},
      {{"--state"}, "error: no program named"},
      {{"--script"}, "error: --script needs a file name"},
      {{"--script="}, "error: --script needs a file name"},
      {{"--trace"}, "error: --trace needs a file name"},
      {{"--script", "a", "--script", "b", "scanmon"}, "error: --script given twice"},
      {{"--scripts", "a", "scanmon"}, "error: unknown option '--scripts'"},
      {{"-T", "scanmon"}, "error: unknown option '-T'"},
      {{"--time-limit", "30s", "scanmon"}, "program=scanmon limit=30000000us"},
      {{"--time-limit=1500ms", "scanmon"}, "program=scanmon limit=1500000us"},
      {{"--time-limit"}, "error: --time-limit needs a time"},
      {{"--time-limit", "30", "scanmon"},
       "error: --time-limit needs a time such as 30s or 1500ms, not '30'"},
      {{"--time-limit", "0s", "scanmon"},
       "error: --time-limit needs a time such as 30s or 1500ms, not '0s'"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += " " + word;
    EXPECT_EQ(Parsed(c.words), c.parsed) << "pcsim" << words;
  }
}

TEST(PcsimHelp, DocumentsOptionsStatusesAndScriptLanguage) {
  // The program list comes from the caller, so finding the same list in the text shows that it was
  // inserted.
  const std::string help = HelpText("scanmon, tastkenn");
  for (const char* part : {"--script FILE",
                           "--screen",
                           "--state",
                           "--trace FILE",
                           "scanmon, tastkenn",
                           "command byte: 45",
                           "vector 9: F000:E987",
                           "bios buffer:",
                           "virtual time:",
                           "keyboard absent",
                           "keyboard id",
                           "keyboard set N",
                           "controller command-byte XX",
                           "controller silent",
                           "controller busy",
                           "controller self-test XX|none",
                           "controller interface-test XX",
                           "bios enhanced",
                           "bios typeahead KEY",
                           "at TIME press KEY",
                           "at TIME release KEY",
                           "at TIME tap KEY",
                           "at TIME hold KEY for TIME",
                           "at TIME send XX",
                           "3: the machine hung",
                           "4: the simulated processor",
                           "2: a bad command line",
                           "5: the run reached its time limit",
                           "--time-limit TIME",
                           "LeftBracket"}) {
    // A non-fatal check, so one run names all the missing parts.
    EXPECT_NE(help.find(part), std::string::npos) << "help lacks: " << part;
  }
}

}  // namespace
}  // namespace host
