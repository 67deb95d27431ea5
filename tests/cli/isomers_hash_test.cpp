// End-to-end runs of dravin hash and dravin stereoisomers: columns, names
// with isomer suffixes, the cap's note, SD output, failures with their
// reasons and the exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/text_files.h"

namespace {

using dravin_test::slurp;

namespace fs = std::filesystem;

// Result of one run: status is the exit code, or -1 when the process did not exit normally; out
// and err hold everything written to standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// getline drops each '\n', so a text ending in a newline gives no empty last line and the count
// equals the number of printed lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

/// Runs the executable with `args` (already quoted for the shell).
RunResult run(const std::string& args) {
  // The capture files are named by the test process's id, so two calls in one process reuse the
  // same paths; runs therefore go one after another, and each deletes its files once they are
  // read.
  const fs::path dir = fs::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const fs::path out = dir / ("isohash_out_" + tag);
  const fs::path err = dir / ("isohash_err_" + tag);
  const std::string command =
      std::string(DRAVIN_EXE) + " " + args + " > " + out.string() + " 2> " + err.string();
  const int raw = std::system(command.c_str());
  RunResult r;
  // A run ended by a signal is reported as -1, which no expected status matches.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Splits on tabs only; a row that ends in a tab yields no trailing empty field, so the size checks
// below also catch a missing last column.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

TEST(HashCommand, ColumnsAndSpellings) {
  // "one" and "two" are the same molecule spelled two ways, "three" has the opposite configuration
  // at the stereocentre, and "four" is the carboxylate anion of "one".
  const RunResult r =
      run("hash -j 2 --smiles 'C[C@H](N)C(=O)O one' --smiles 'N[C@@H](C)C(O)=O two'"
          " --smiles 'C[C@@H](N)C(=O)O three' --smiles 'C[C@H](N)C(=O)[O-] four'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "record\tname\tfull\tskeleton\tparent\tsmiles");
  std::vector<std::vector<std::string>> f;
  for (std::size_t i = 1; i < rows.size(); ++i) f.push_back(fields(rows[i]));
  for (const auto& row : f) {
    ASSERT_EQ(row.size(), 6u);
    // The full, skeleton and parent columns each hold a 16-character hash.
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(row[static_cast<std::size_t>(c)].size(), 16u);
  }
  EXPECT_EQ(f[0][1], "one");
  EXPECT_EQ(f[0][2], f[1][2]);  // two spellings, one molecule
  EXPECT_EQ(f[0][5], f[1][5]);
  EXPECT_NE(f[0][2], f[2][2]);  // the enantiomer differs in full...
  EXPECT_EQ(f[0][3], f[2][3]);  // ...not in the skeleton
  EXPECT_NE(f[0][2], f[3][2]);  // the anion differs in full...
  EXPECT_EQ(f[0][4], f[3][4]);  // ...not in the parent
}

TEST(HashCommand, BadRecordFailsAloneWithItsReason) {
  const fs::path errors =
      fs::temp_directory_path() / ("isohash_errors_" + std::to_string(getpid()));
  const RunResult r = run("hash -j 1 --errors " + errors.string() +
                          " --smiles 'CCO good' --smiles 'CC(C bad' --smiles 'CCN also'");
  // One unreadable record among readable ones gives status 1, while the other two records still
  // get their rows.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.out).size(), 3u);  // header and two rows
  const std::string log = slurp(errors);
  EXPECT_NE(log.find("bad"), std::string::npos);
  EXPECT_NE(log.find("cannot read SMILES"), std::string::npos);
  fs::remove(errors);
}

TEST(StereoisomersCommand, NamesCapAndNote) {
  // Tartaric acid has three stereoisomers, two enantiomers and the meso form; rows carry no
  // header, and names get _1, _2, _3 in row order.
  const RunResult all = run("stereoisomers -j 1 --smiles 'OC(=O)C(O)C(O)C(=O)O tartaric'");
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> rows = lines_of(all.out);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(fields(rows[i]).at(1), "tartaric_" + std::to_string(i + 1));
  }
  EXPECT_EQ(all.err.find("NOTE"), std::string::npos);

  // Inositol has more stereoisomers than the cap of 2, so exactly two rows come out and the cut is
  // reported on standard error.
  const RunResult capped =
      run("stereoisomers -j 1 --max 2 --smiles 'OC1C(O)C(O)C(O)C(O)C1O inositol'");
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_EQ(lines_of(capped.out).size(), 2u);
  EXPECT_NE(capped.err.find("NOTE stereoisomers: enumeration cut after 2 isomers"),
            std::string::npos)
      << capped.err;
}

TEST(StereoisomersCommand, SdfRecordsAndUsageErrors) {
  // One stereocentre and one stereogenic double bond give 2 × 2 = 4 isomers, each ending in its
  // own $$$$ line.
  const RunResult sdf = run("stereoisomers -j 1 -f sdf --smiles 'CC(O)CC=CC x'");
  ASSERT_EQ(sdf.status, 0) << sdf.err;
  std::size_t records = 0;
  for (std::size_t at = sdf.out.find("$$$$"); at != std::string::npos;
       at = sdf.out.find("$$$$", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 4u);
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the first record's title.
  EXPECT_EQ(sdf.out.rfind("x_1", 0), 0u);  // the first record's title

  // Usage errors give status 2: --max is refused for hash, and mol2 output is refused for
  // stereoisomers.
  EXPECT_EQ(run("hash --max 3 --smiles CCO").status, 2);
  EXPECT_EQ(run("stereoisomers -f mol2 --smiles CCO").status, 2);
}

}  // namespace
