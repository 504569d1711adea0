// Driver tests on the in-memory platform: whole runs of the checker, judged
// by their report, standard output and exit status.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "test_support.h"

namespace checker::testing {
namespace {

using namespace std::string_literals;

// Fixture for whole runs of the checker. SetUp empties the in-memory system once per test, so a
// test that loops over rows has to clear it again before each run, or files of the row before
// would still be there.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeSystem::instance().clear(); }

  // Stores the source as input.c and runs the checker on it, with the options placed after the
  // file name. It clears nothing, so whatever a test prepared before the call, such as a full disk
  // or a read chunk size, is in force during the run.
  RunResult run_on(const std::string& source, const std::vector<std::string>& options = {}) {
    FakeSystem::instance().add_file("input.c", source);
    std::vector<std::string> arguments = {"vemo", "input.c"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_vemo(arguments);
  }

  // A report from an earlier run, which a failure must leave as it is.
  void ReportFromEarlierRun() { FakeSystem::instance().add_file("vemo.err", "earlier report\r\n"); }
};

struct FindingCase {
  const char* name;
  std::string source;
  // Entries are parted by one blank, and for one line B comes before K; empty when the run reports
  // nothing.
  const char* findings;  // "5B 5K": line and B (block start) or K (keyword)
  // In order: lines read, comment texts, block-start findings, keyword findings.
  Statistics statistics;
};

const FindingCase finding_cases[] = {
    {"EmptyFile", "", "", {0, 0, 0, 0}},
    {"BraceOnLastLine", "x;\n{\n", "", {2, 0, 0, 0}},
    {"BraceLineCommentDoesNotCount", "{ /* loop */\nx;\n", "2B", {2, 1, 1, 0}},
    {"OpenerAloneIsNoCommentText", "{\n/*\ntext */\n", "2B", {3, 1, 1, 0}},
    {"SeveralBracesArmOnce", "{{{\nx;\ny;\n", "2B", {3, 0, 1, 0}},
    {"BothFindingsBlockStartFirst", "{\nif (x) y;\n", "2B 2K", {2, 0, 1, 1}},
    {"DroppedLineIsJudged", "{\nx = 1;\n", "2B", {2, 0, 1, 0}},
    {"LabelWithoutComment", "lab: x;\n", "1K", {1, 0, 0, 1}},
    {"MainWithoutComment", "main\n", "1K", {1, 0, 0, 1}},
    {"KeywordWithComment", "if (x) /* why */\n", "", {1, 1, 0, 0}},
    {"CommentInsideOpenCommentCounts", "/* a\nb\n*/\n", "", {3, 2, 0, 0}},
    {"LongLineCountsAsPieces", std::string(250, 'x') + "\nif\n", "3K", {3, 0, 0, 1}},
    {"LastLineWithoutLineFeed", "{\nif", "2B 2K", {2, 0, 1, 1}},
    {"CrLfLikeLineFeed", "{\r\nif\r\n", "2B 2K", {2, 0, 1, 1}},
    {"CtrlZEndsInput", "if\n\x1Aif\nif\n", "1K", {1, 0, 0, 1}},
    {"ZeroByteInsideLine", "if\0x\n"s, "1K", {1, 0, 0, 1}},
    {"UnterminatedCommentMakesRestComment", "/* a\nif\n{\n\nx\n", "", {5, 4, 0, 0}},
    {"UnterminatedStringEndsAtLineEnd", "\"{ if\nif\n", "2K", {2, 0, 0, 1}},
    {"QuoteInsideCommentIsText", "/* \"*/ if\n", "", {1, 1, 0, 0}},
};

TEST_F(DriverTest, FindingsAndStatistics) {
  for (const FindingCase& row : finding_cases) {
    SCOPED_TRACE(std::string(row.name) + ": " + visible(row.source));
    FakeSystem::instance().clear();
    const RunResult result = run_on(row.source);
    EXPECT_EQ(result.status, 0);
    // Has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(*result.report, expected_report(row.findings, row.statistics));
  }
}

// A finding's line number as its digits carry: 9 to 10, 99 to 100, 999 to
// 1000.
TEST_F(DriverTest, FindingLineNumbersCarry) {
  std::string source;
  std::string findings;
  // Every line is a keyword without a comment, so the findings read 1K 2K and so on up to 1001K,
  // with a blank before each entry but the first.
  for (int line = 1; line <= 1001; ++line) {
    source += "if\n";
    if (line > 1) {
      findings += ' ';
    }
    findings += std::to_string(line);
    findings += 'K';
  }
  const RunResult result = run_on(source);
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(*result.report, expected_report(findings.c_str(), {1001, 0, 0, 1001}));
}

TEST_F(DriverTest, EmptyFileListsNothing) {
  const RunResult result = run_on("");
  // Not even a CR LF comes out: no line was read, whereas a line holding just a line feed would be
  // listed as an empty one.
  EXPECT_EQ(result.output, "");
}

struct OptionCase {
  std::vector<std::string> options;
  bool emphasised;
};

TEST_F(DriverTest, SecondArgumentStartingWithDashBSwitchesEmphasisOn) {
  // The match is a case-sensitive prefix test on the argument right after the file name. So -bold
  // switches emphasis on, a lone dash is too short, and x followed by -b stays off because -b
  // comes one place too late.
  const OptionCase cases[] = {
      {{}, false},     {{"-b"}, true}, {{"-bold"}, true},    {{"-B"}, false},
      {{"/b"}, false}, {{"-"}, false}, {{"x", "-b"}, false}, {{"-b", "x"}, true},
  };
  for (const OptionCase& row : cases) {
    std::string shown;
    for (const std::string& option : row.options) {
      shown += option + " ";
    }
    SCOPED_TRACE(shown);
    FakeSystem::instance().clear();
    const RunResult result = run_on("{\n", row.options);
    EXPECT_EQ(visible(result.output), visible(row.emphasised ? "\x1bG{\x1bH  \r\n" : "{  \r\n"));
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  // A plain function pointer, so the lambdas in the table can capture nothing and reach the system
  // through FakeSystem::instance().
  void (*set_up)();
  const char* message;
  const char* report_after;  // nullptr: no report file
};

TEST_F(DriverTest, FailuresEndAtOnceWithStatusTen) {
  const FailureCase cases[] = {
      {"NoArgument", {"vemo"}, [] {}, "Parameter Filename fehlt\r\n", nullptr},
      {"NoArgumentLeavesReport",
       {"vemo"},
       [] { FakeSystem::instance().add_file("vemo.err", "earlier"); },
       "Parameter Filename fehlt\r\n",
       "earlier"},
      {"SourceMissing",
       {"vemo", "absent.c"},
       [] {},
       "File kann nicht geoeffnet werden\r\n",
       nullptr},
      {"SourceMissingLeavesReport",
       {"vemo", "absent.c"},
       [] { FakeSystem::instance().add_file("vemo.err", "earlier"); },
       "File kann nicht geoeffnet werden\r\n",
       "earlier"},
      {"ReportCannotBeOpened",
       {"vemo", "input.c"},
       [] {
         FakeSystem::instance().add_file("input.c", "if\n");
         FakeSystem::instance().add_file("vemo.err", "earlier");
         // The file must be added first, since the flag is set on the entry that find returns.
         FakeSystem::instance().find("vemo.err")->open_for_write_fails = true;
       },
       "Error-File kann nicht geoeffnet werden\r\n",
       "earlier"},
      {"SourceIsReportByAnotherName",
       {"vemo", "./vemo.err"},
       [] {
         FakeSystem::instance().add_file("vemo.err", "if (x) {\n");
         // Source and report are one file under two names. The run must refuse before the report
         // is emptied, so the source text is expected back unchanged.
         FakeSystem::instance().add_alias("./vemo.err", "vemo.err");
       },
       "Error-File kann nicht geoeffnet werden\r\n",
       "if (x) {\n"},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    FakeSystem::instance().clear();
    row.set_up();
    const RunResult result = run_vemo(row.arguments);
    EXPECT_EQ(result.status, failure_status);
    // The message is the whole output: even where the source could be read, nothing is listed
    // before the report is open.
    EXPECT_EQ(result.output, row.message);
    if (row.report_after == nullptr) {
      EXPECT_FALSE(result.report.has_value());
    } else {
      EXPECT_EQ(result.report, std::optional<std::string>(row.report_after));
    }
  }
}

TEST_F(DriverTest, ReportOnFullDiskFailsAfterListing) {
  // Added empty beforehand so that there is an entry to mark as full. Opening it still succeeds,
  // and the failure shows after both listing lines are out.
  FakeSystem::instance().add_file("vemo.err", "");
  FakeSystem::instance().find("vemo.err")->disk_full = true;
  const RunResult result = run_on("main()\n{\n");
  EXPECT_EQ(result.status, failure_status);
  EXPECT_EQ(result.output, "main  \r\n{  \r\nError-File kann nicht geschrieben werden\r\n");
}

TEST_F(DriverTest, CompletedRunEndsWithStatusZero) {
  EXPECT_EQ(run_on("if\n").status, success_status);
}

TEST_F(DriverTest, ReadErrorEndsInputAndStatisticsFollow) {
  FakeSystem::instance().add_file("input.c", "if\nwhile\nfor\n");
  // The first three bytes, the line "if" with its line feed, still arrive; the other two lines do
  // not, so one line is counted and the status stays 0.
  FakeSystem::instance().find("input.c")->read_error_at = 3;
  const RunResult result = run_vemo({"vemo", "input.c"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.report, expected_report("1K", {1, 0, 0, 1}));
}

TEST_F(DriverTest, TotalsPastSixteenBits) {
  // 39999 brace lines, each line after the first a block-start finding, and
  // a last line with a keyword: numbers beyond 32767 everywhere.
  std::string source;
  for (int line = 1; line < 40000; ++line) {
    source += "{\n";
  }
  source += "if /* x */\nwhile\n";
  const RunResult result = run_on(source);
  ASSERT_TRUE(result.report.has_value());
  const std::string tail = findings_lines("39999B 40001K") + statistics_block({40001, 1, 39998, 1});
  // Guards the unsigned subtraction below, which would wrap around if the report were shorter than
  // the tail.
  ASSERT_GE(result.report->size(), tail.size());
  EXPECT_EQ(result.report->substr(result.report->size() - tail.size()), tail);
  EXPECT_NE(result.report->find("32768 : Kein Kommentar nach Blockstart\r\n"), std::string::npos);
}

TEST_F(DriverTest, StateCarriesFromLineToLine) {
  // The comment opened on line 1 makes line 2 comment text; the brace of
  // line 3 needs comment text on line 4.
  const RunResult result = run_on("x; /* open\nstill inside */ y;\n{\nz;\n");
  EXPECT_EQ(result.report, expected_report("4B", {4, 2, 1, 0}));
  EXPECT_EQ(result.output, "open  \r\nstill inside     \r\n{  \r\n");
}

TEST_F(DriverTest, ReadChunkSizeChangesNothing) {
  const std::string source =
      "main()\r\n{\r\n    int x; /* c */\r\n    if (x) {\r\n\tgoto end;\r\n    }\r\nend: ;\r\n}";
  FakeSystem::instance().add_file("input.c", source);
  const RunResult whole = run_vemo({"vemo", "input.c", "-b"});
  // A chunk of 1 parts every CR from its LF, and the other sizes cut words and comment marks at
  // shifting places. The source also ends without a line feed, so the last piece is covered too.
  for (int32_t chunk : {1, 2, 3, 7}) {
    SCOPED_TRACE(chunk);
    FakeSystem::instance().clear();
    FakeSystem::instance().set_read_chunk_size(chunk);
    const RunResult cut = run_on(source, {"-b"});
    EXPECT_EQ(cut.output, whole.output);
    EXPECT_EQ(cut.report, whole.report);
  }
}

}  // namespace
}  // namespace checker::testing
