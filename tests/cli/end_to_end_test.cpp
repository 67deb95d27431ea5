// End-to-end tests of the dravin executable: every option, the exit
// statuses, input order with two workers, a crashing and a hanging molecule
// (through the test-only fault hook), malformed SMILES and molfiles reported
// with their record numbers, and the SD round trip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/formats/molfile.h"
#include "support/text_files.h"

namespace {

using dravin_test::slurp;
using dravin_test::spit;

namespace fs = std::filesystem;
using Dravin::Cli::Molecule;
using Dravin::Cli::readMolfile;

// Outcome of one run of the executable: status holds the exit code when the child exited normally
// and -1 when it did not (for example when a signal killed it), while out and err hold everything
// it wrote to standard output and standard error.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

/// A scratch folder per test, removed afterwards.
class EndToEnd : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so afterwards pattern names the folder it created; the
  // ASSERT ends the test at once if no folder could be made, before dir_ is used.
  void SetUp() override {
    char pattern[] = "/tmp/dravin-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Removes the folder with everything in it, including the stdin, stdout and stderr files that
  // run() leaves behind and any output files a test wrote.
  void TearDown() override { fs::remove_all(dir_); }

  // Joins a name to the scratch folder without touching it, so a trailing slash such as in "pics/"
  // stays and tells the executable to write into a folder.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  /// Runs the executable with `args`, `input` on standard input and extra
  /// environment entries ("NAME=value").
  Result run(const std::vector<std::string>& args, const std::string& input = "",
             const std::vector<std::string>& env = {}) {
    // Standard input goes through a file the child can open. Every run overwrites the stdin,
    // stdout and stderr files, so the output of an earlier run survives only in the Result it
    // returned.
    spit(path("stdin"), input);
    // The child (pid 0) redirects its streams and replaces itself with the executable; if execv
    // returns, the child leaves with _exit(127) so it skips the test framework's exit handlers.
    // The parent waits for it below.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Opened only in the child. After the dup2 calls, descriptors 0, 1 and 2 point at these
      // files, and the output files start empty because of O_TRUNC.
      const int in = ::open(path("stdin").c_str(), O_RDONLY);
      const int out = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // putenv keeps the pointer it is given rather than a copy, so these strings must live until
      // execv, which copies the environment into the new program; env outlives that call.
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      // execv needs writable char pointers, so the path is copied into a mutable string. It serves
      // as both the file to run and argv[0].
      std::string exe = DRAVIN_EXE;
      argv.push_back(exe.data());
      // Copied for the same reason as exe; the copies must stay alive until execv has run.
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      // execv takes the argument list's end from this null pointer.
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    Result r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run ended by a signal yields -1, so tests that expect 0, 1 or 2 fail instead of matching
    // by accident.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after waitpid has returned, so the files hold the complete output.
    r.out = slurp(path("stdout"));
    r.err = slurp(path("stderr"));
    return r;
  }

  // Absolute path of the scratch folder, set in SetUp and removed in TearDown.
  std::string dir_;
};

// Splits text on '\n'. A final newline adds no empty element, but a blank line in the middle does:
// "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

/// The SD records of a text, read back with the front end's own reader.
std::vector<Molecule> sd_records(const std::string& text) {
  std::vector<Molecule> out;
  std::size_t start = 0;
  // Each record ends with its "$$$$\n" line. Text after the last terminator is never parsed, so an
  // unterminated tail adds no record.
  while (start < text.size()) {
    // The record handed to the reader includes its terminator; 5 is the length of "$$$$\n". For
    // "X\n$$$$\n", end is 2, so the substring spans 0 to 7 and the next search starts at 7.
    const std::size_t end = text.find("$$$$\n", start);
    if (end == std::string::npos) break;
    Molecule mol;
    std::string error;
    // EXPECT rather than ASSERT: a record the reader rejects marks the test failed, but it is
    // still pushed and the scan goes on, so later records are still checked.
    EXPECT_TRUE(readMolfile(text.substr(start, end + 5 - start), mol, error)) << error;
    out.push_back(mol);
    start = end + 5;
  }
  return out;
}

// Eight lines but six molecules. The tests expect the comment line and the blank line to yield no
// records, so caffeine stays record 2 and aspartate is the sixth name.
const char* const kDrugs =
    "CC(=O)Oc1ccccc1C(=O)O aspirin\n"
    "CN1C=NC2=C1C(=O)N(C(=O)N2C)C caffeine\n"
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O ibuprofen\n"
    "# a comment line\n"
    "\n"
    "CC(=O)Nc1ccc(O)cc1 paracetamol\n"
    "C[NH+](C)CCC=C1c2ccccc2CCc2ccccc12 amitriptylinium\n"
    "OC(=O)C[C@@H](C(=O)O)N aspartate\n";

// Each case runs the executable once with a bad command line. It must exit with 2, name the
// problem on standard error and write nothing to standard output.
TEST_F(EndToEnd, UsageErrorsExitWithTwo) {
  // The input file exists, so apart from the missing.smi case every error comes from the arguments
  // themselves.
  spit(path("in.smi"), "CCO ethanol\n");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"4d", path("in.smi")}, "unknown command '4d'"},
      {{"2d"}, "no input given"},
      {{"2d", "--bogus", path("in.smi")}, "unknown option '--bogus'"},
      {{"2d", "-j", "0", path("in.smi")}, "option -j needs a number of workers"},
      {{"2d", "--jobs=x", path("in.smi")}, "option --jobs needs a number of workers"},
      {{"2d", "--timeout", "-5", path("in.smi")}, "option --timeout needs a positive number"},
      {{"2d", "--precision", "99", path("in.smi")},
       "option --precision needs a number of decimals"},
      {{"2d", "--hydrogens", "some", path("in.smi")}, "option --hydrogens needs 'add' or 'keep'"},
      {{"2d", "-f", "pdb", path("in.smi")}, "unknown format 'pdb'"},
      {{"2d", path("in.smi"), "-o"}, "option -o needs a value"},
      {{"inspect", "-f", "sdf", path("in.smi")},
       "dravin inspect cannot write sdf (formats: jsonl)"},
      {{"extent", "-o", path("x.svg"), path("in.smi")}, "dravin extent cannot write svg"},
      {{"2d", path("missing.smi")}, "cannot read "},
      {{"2d", "-q", "--progress=yes", path("in.smi")}, "option --progress takes no value"},
      {{"2d", path("in.smi"), "-o", path("no/such/folder/out.sdf")}, "cannot write"},
      {{"surface", "--density", "0", path("in.smi")}, "option --density needs a number above 0"},
      {{"surface", "--surface", "Connolly", path("in.smi")},
       "option --surface needs one of Conolly, Richards"},
      {{"surface", "--intervals", "0", path("in.smi")}, "option --intervals needs a number"},
      {{"surface", "--min-dist", "13", path("in.smi")}, "--min-dist below --max-dist"},
      {{"2d", "--property", "HBP", path("in.smi")}, "belong to the surface command"},
  };
  // The cases run one after another in the same scratch folder. Each failure is traced with its
  // command line.
  for (const auto& c : cases) {
    std::string joined;
    // The arguments joined by spaces, trailing space included, only for the trace message.
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// Help and version go to standard output with exit status 0. Every listed word must appear
// somewhere in the help text.
TEST_F(EndToEnd, HelpNamesEveryCommandAndOptionAndVersionNamesTheProgram) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"2d", "3d", "extent", "inspect", "props", "--output", "-f", "--jobs", "--timeout",
        "--errors", "--hydrogens", "--precision", "--verbose", "--quiet", "--progress",
        "--no-progress", "--smiles", "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with start 0 can only match at position 0, so this is a prefix test: the output must
  // begin with "dravin ".
  EXPECT_EQ(version.out.rfind("dravin ", 0), 0u);
  // The torsion data's terms of use ask for this text in the program's About.
  std::string flat = version.out;
  // Newlines become spaces so the required sentence matches wherever the program wraps its lines.
  for (char& ch : flat) {
    if (ch == '\n') ch = ' ';
  }
  EXPECT_NE(
      flat.find("This software uses the Torsion Library jointly developed by the University of "
                "Hamburg, Center for Bioinformatics, Hamburg, Germany and F. Hoffmann-La-Roche "
                "Ltd., Basel, Switzerland."),
      std::string::npos)
      << version.out;
}

// Runs the same input with one and with two workers. With two, results may finish out of order,
// yet the records must come out in input order.
TEST_F(EndToEnd, TwoDimensionalSdfKeepsInputOrderWithTwoWorkers) {
  spit(path("drugs.smi"), kDrugs);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    // Without -o the SD records go to standard output, which sd_records parses. --no-progress
    // keeps standard error down to the summary.
    const Result r = run({"2d", "-j", jobs, path("drugs.smi"), "--no-progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Molecule> mols = sd_records(r.out);
    std::vector<std::string> names;
    for (const Molecule& m : mols) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"aspirin", "caffeine", "ibuprofen", "paracetamol",
                                               "amitriptylinium", "aspartate"}));
    // Asserted before mols[0], mols[1] and mols[4] are indexed below.
    ASSERT_EQ(mols.size(), 6u);
    // CC(=O)Oc1ccccc1C(=O)O has 13 heavy atoms: two C, two O, six aromatic c, one C and two O.
    EXPECT_EQ(mols[0].atoms.size(), 13u);  // hydrogens stay implicit by default
    EXPECT_EQ(mols[0].dimension, 2);
    // Charges come through; coordinates are a drawing, not a point.
    int charged = 0;
    // Record index 4 is amitriptylinium. Its only charge is the [NH+], so the charges add up to 1.
    for (const auto& a : mols[4].atoms) charged += a.charge;
    EXPECT_EQ(charged, 1);
    // Largest distance in the plane from caffeine's first atom. Above 2.0 shows the atoms were
    // spread into a drawing rather than left at one point.
    double spread = 0.0;
    for (const auto& a : mols[1].atoms)
      spread = std::max(spread, std::hypot(a.x - mols[1].atoms[0].x, a.y - mols[1].atoms[0].y));
    EXPECT_GT(spread, 2.0);
    // The summary line goes to standard error and counts the six records, none failed.
    EXPECT_NE(r.err.find("dravin 2d: 6 converted, 0 failed"), std::string::npos) << r.err;
  }
}

// The record carries what the round trip must keep: a +1 charge on atom 1 and -1 on atom 4 (M
// CHG), mass 13 on atom 2 (M  ISO), a double bond, and two data fields, one of them spanning two
// lines.
TEST_F(EndToEnd, SdRoundTripKeepsAtomsBondsChargesNamesAndDataFields) {
  const std::string record =
      "zwitterion\n  other     2D\n\n"
      "  5  4  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.0000    1.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n  2  3  1  0\n  3  4  1  0\n  3  5  2  0\n"
      "M  CHG  2   1   1   4  -1\nM  ISO  1   2  13\nM  END\n"
      "> <ID>\nZW-1\n\n> <COMMENT>\nfirst\nsecond\n\n$$$$\n";
  // Two copies, so the reader must find where the first record ends and the second begins.
  spit(path("in.sdf"), record + record);
  // Output goes to a file. -q suppresses the summary, so standard error must stay empty.
  const Result r = run({"2d", path("in.sdf"), "-o", path("out.sdf"), "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;  // -q: no summary
  Molecule in;
  std::string error;
  // The input record is read with the same reader, so the comparison does not depend on how the
  // reader stores charges or masses.
  ASSERT_TRUE(readMolfile(record, in, error));
  const std::vector<Molecule> out = sd_records(slurp(path("out.sdf")));
  ASSERT_EQ(out.size(), 2u);
  for (const Molecule& m : out) {
    EXPECT_EQ(m.name, "zwitterion");
    ASSERT_EQ(m.atoms.size(), in.atoms.size());
    // Atoms are compared by index, so the drawing must keep the input's atom order. Coordinates
    // are not compared because the 2d command draws new ones.
    for (std::size_t i = 0; i < in.atoms.size(); ++i) {
      EXPECT_EQ(m.atoms[i].element, in.atoms[i].element);
      EXPECT_EQ(m.atoms[i].charge, in.atoms[i].charge);
      EXPECT_EQ(m.atoms[i].mass, in.atoms[i].mass);
    }
    ASSERT_EQ(m.bonds.size(), in.bonds.size());
    for (std::size_t k = 0; k < in.bonds.size(); ++k) {
      EXPECT_EQ(m.bonds[k].a, in.bonds[k].a);
      EXPECT_EQ(m.bonds[k].b, in.bonds[k].b);
      EXPECT_EQ(m.bonds[k].order, in.bonds[k].order);
    }
    // Compares the data fields as whole values, so their order and the two-line value must
    // survive.
    EXPECT_EQ(m.data, in.data);
  }
}

// The DRAVIN_CLI_FAULT variable makes the worker crash on, or hang on, the record named caffeine.
// Every other record must still be written and the failure reported once.
TEST_F(EndToEnd, CrashingAndHangingMoleculesFailAloneWithTheirRecordNumbers) {
  spit(path("drugs.smi"), kDrugs);
  const struct {
    const char* fault;
    std::vector<std::string> extra;
    const char* reason;
  } cases[] = {
      {"DRAVIN_CLI_FAULT=crash:caffeine", {}, "worker crashed (signal 6"},
      {"DRAVIN_CLI_FAULT=hang:caffeine", {"--timeout", "2500"}, "timed out after 2500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Two workers. Failures go to errors.tsv as well as standard error.
    std::vector<std::string> args = {
        "2d", "-j", "2", path("drugs.smi"), "--errors", path("errors.tsv")};
    // Only the hang case adds --timeout, so its reason names the 2500 ms given here.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = run(args, "", {c.fault});
    // Status 1: the run finished but at least one record failed.
    EXPECT_EQ(r.status, 1);
    const std::vector<Molecule> mols = sd_records(r.out);
    std::vector<std::string> names;
    for (const Molecule& m : mols) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"aspirin", "ibuprofen", "paracetamol",
                                               "amitriptylinium", "aspartate"}));
    // Caffeine is record 2 because the record number counts molecules in input order.
    EXPECT_NE(r.err.find("dravin: record 2 caffeine"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("5 converted, 1 failed"), std::string::npos) << r.err;
    const std::vector<std::string> tsv = lines_of(slurp(path("errors.tsv")));
    // One header line plus one row for the single failed record.
    ASSERT_EQ(tsv.size(), 2u);
    EXPECT_EQ(tsv[0], "record\tname\tinput\treason");
    // Prefix test: the row's reason may continue past the expected text, for example after the
    // signal number.
    EXPECT_EQ(
        tsv[1].rfind("2\tcaffeine\tCN1C=NC2=C1C(=O)N(C(=O)N2C)C\t" + std::string(c.reason), 0), 0u)
        << tsv[1];
  }
}

// The SMILES file gives records 1 to 4; the second line has no name, and the third has an aromatic
// ring that is expected to fail. Numbering continues into the SD file, so its records are 5, 6 and
// 7.
TEST_F(EndToEnd, MalformedSmilesAndMolfilesAreReportedWithRecordNumbers) {
  spit(path("mixed.smi"), "CCO ok1\nC1CC(\nc1cccc1 bad-aromatic\nCCN ok2\n");
  const std::string good =
      "good\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n";
  // The counts line announces two atoms and one bond, but only one atom line follows, so the bond
  // line is read where an atom line belongs.
  const std::string bad =
      "broken\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\nM  END\n$$$$\n";
  spit(path("mixed.sdf"), good + bad + good);
  const Result r =
      run({"2d", path("mixed.smi"), path("mixed.sdf"), "--errors", path("e.tsv"), "-j", "2"});
  EXPECT_EQ(r.status, 1);
  const std::vector<Molecule> mols = sd_records(r.out);
  std::vector<std::string> names;
  for (const Molecule& m : mols) names.push_back(m.name);
  // Only the well-formed records are written, in input order: two from the SMILES file and both
  // copies of good.
  EXPECT_EQ(names, (std::vector<std::string>{"ok1", "ok2", "good", "good"}));
  const std::vector<std::string> tsv = lines_of(slurp(path("e.tsv")));
  // Header plus three failures: records 2, 3 and 6.
  ASSERT_EQ(tsv.size(), 4u) << slurp(path("e.tsv"));
  // Record 2 has no name, so its name column is empty between two tabs.
  EXPECT_EQ(tsv[1].rfind("2\t\tC1CC(\tcannot read SMILES", 0), 0u) << tsv[1];
  EXPECT_EQ(tsv[2].rfind("3\tbad-aromatic\tc1cccc1\t", 0), 0u) << tsv[2];
  // The bond line stands where the second atom line belongs.
  EXPECT_EQ(tsv[3], "6\tbroken\t" + path("mixed.sdf") + ":8\tline 6: atom line too short");
  EXPECT_NE(r.err.find("record 6 broken (" + path("mixed.sdf") + ":8)"), std::string::npos)
      << r.err;
}

// Each case gives arguments, a file in the scratch folder that must exist afterwards, and a text
// that file must contain.
TEST_F(EndToEnd, OutputFormatsByExtensionOrForced) {
  spit(path("in.smi"), "c1ccncc1 pyridine\nCC(=O)[O-] acetate\n");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string marker;
  };
  // The format follows the output's extension unless -f overrides it. A path ending in "/" gets
  // one picture per record, named by number and name. With p.svg the second picture is looked for
  // under p-2.svg, and --grid 2 puts both pictures in one file, the second at x 400.
  const Case cases[] = {
      {{"2d", "-o", path("o.sdf")}, "o.sdf", "M  END"},
      {{"2d", "-o", path("o.mol2")}, "o.mol2", "@<TRIPOS>ATOM"},
      {{"2d", "-o", path("o.txt"), "-f", "mol2"}, "o.txt", "@<TRIPOS>BOND"},
      {{"2d", "-o", path("pics/")}, "pics/1-pyridine.svg", "<svg"},
      {{"2d", "-o", path("p.svg")}, "p-2.svg", "</svg>"},
      // A grid: both pictures in one file, the second in the next column.
      {{"2d", "--grid", "2", "-o", path("g.svg")}, "g.svg", "<svg x=\"400\" y=\"0\" "},
      {{"extent", "-o", path("e.tsv")}, "e.tsv", "record\tname\tmin_x"},
      {{"extent", "-o", path("e.jsonl")}, "e.jsonl", "\"bond_length\": "},
      {{"inspect", "-o", path("i.jsonl")}, "i.jsonl", "\"sybyl\": \"N.ar\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The input comes last, after every option.
    std::vector<std::string> args = c.args;
    args.push_back(path("in.smi"));
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // With -o the output goes to the file, so standard output stays empty.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(slurp(path(c.file)).find(c.marker), std::string::npos) << slurp(path(c.file));
  }
  // Each picture of the grid carries its name as a legend.
  EXPECT_NE(slurp(path("g.svg")).find(">acetate</text>"), std::string::npos);
  // MOL2 types come from the core's typing.
  const std::string mol2 = slurp(path("o.mol2"));
  // Pyridine's nitrogen must be typed as aromatic N, and acetate's carboxylate oxygens as O.co2.
  EXPECT_NE(mol2.find(" N.ar "), std::string::npos);
  EXPECT_NE(mol2.find(" O.co2 "), std::string::npos);
  const std::vector<std::string> tsv = lines_of(slurp(path("e.tsv")));
  // Header plus one row per molecule. The first row starts with record 1 and its name.
  ASSERT_EQ(tsv.size(), 3u);
  EXPECT_EQ(tsv[1].rfind("1\tpyridine\t", 0), 0u);
}

// Two --smiles records and "-" for standard input give three records, processed in that order.
TEST_F(EndToEnd, InspectWritesOneLinePerRecordAlsoForFailures) {
  const Result r =
      run({"inspect", "--smiles", "c1ccccc1O phenol", "--smiles", "C(C)(C)(C)(C)C five", "-"},
          "CC(=O)N acetamide\n");
  // Status 1 because "five" (a carbon with five neighbours) fails while the other two records
  // succeed.
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("{\"record\": 1, \"name\": \"phenol\"", 0), 0u);
  EXPECT_NE(lines[0].find("\"sybyl\": \"C.ar\""), std::string::npos);
  // One ring of six atom indexes, each a single digit, in a nested list.
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"("rings": \[\[(\d, ){5}\d\]\])")))
      << lines[0];
  // A failed record still gets a line, marked not ok, with the error and the core's warnings.
  EXPECT_NE(lines[1].find("\"ok\": false, \"error\": \"valence check failed"), std::string::npos);
  EXPECT_NE(lines[1].find("\"messages\": [\"WARNING smilesct()"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"name\": \"acetamide\""), std::string::npos);
  EXPECT_NE(lines[2].find("\"sybyl\": \"N.am\""), std::string::npos);
  // "am" is the SYBYL bond type of the amide bond, next to the N.am atom type checked above.
  EXPECT_NE(lines[2].find("\"sybyl\": \"am\""), std::string::npos);  // the amide bond
}

TEST_F(EndToEnd, PropsWritesTheHostsChargesAndLogPContributionsPerAtom) {
  // Reference values: RDKit 2022.09, ComputeGasteigerCharges and
  // _CalcCrippenContribs / MolLogP on the same molecules with every hydrogen.
  const Result tsv = run({"props", "--smiles", "CC(=O)[O-] acetate", "--smiles", "c1ccncc1 py"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  const std::vector<std::string> lines = lines_of(tsv.out);
  // With every hydrogen, acetate has 7 atoms (two C, two O, three H) and pyridine 11 (six ring
  // atoms, five H), plus one header line.
  ASSERT_EQ(lines.size(), 1u + 7u + 11u);
  EXPECT_EQ(lines[0], "record\tname\tatom\telement\tcharge\tlogp");
  struct Sums {
    double charge = 0.0, logp = 0.0;
  };
  std::vector<Sums> sums(2);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream row(lines[i]);
    int record = 0, atom = 0;
    std::string name, element;
    double charge = 0.0, logp = 0.0;
    // Reads the tab-separated columns with >>. This works only because the names contain no
    // whitespace.
    row >> record >> name >> atom >> element >> charge >> logp;
    // Asserted before record - 1 is used as an index into sums.
    ASSERT_TRUE(record == 1 || record == 2) << lines[i];
    sums[static_cast<std::size_t>(record - 1)].charge += charge;
    sums[static_cast<std::size_t>(record - 1)].logp += logp;
    // Atoms 3 and 4 are acetate's two oxygens. The carboxylate is symmetric, so both must get the
    // same charge.
    if (record == 1 && (atom == 3 || atom == 4)) {
      EXPECT_NEAR(charge, -0.550477, 1e-5) << lines[i];
    }
    // Atom 4 of c1ccncc1 is the ring nitrogen.
    if (record == 2 && atom == 4) {
      EXPECT_NEAR(charge, -0.264737, 1e-5) << lines[i];
    }
  }
  // Per-atom charges must add up to each molecule's formal charge: -1 for acetate and 0 for
  // pyridine.
  EXPECT_NEAR(sums[0].charge, -1.0, 1e-9);
  EXPECT_NEAR(sums[0].logp, -1.2438, 1e-4);
  EXPECT_NEAR(sums[1].charge, 0.0, 1e-9);
  EXPECT_NEAR(sums[1].logp, 1.0816, 1e-4);  // aromatic types: the ring is perceived
  const Result json = run({"props", "-f", "jsonl", "--smiles", "c1ccncc1 py"});
  EXPECT_EQ(json.status, 0) << json.err;
  // The JSON line must begin with its record, its name, ok true and a logp that rounds to the sum
  // of the contributions checked above.
  EXPECT_EQ(json.out.rfind("{\"record\": 1, \"name\": \"py\", \"ok\": true, \"logp\": 1.08", 0), 0u)
      << json.out;
  EXPECT_NE(json.out.find("\"charges\": ["), std::string::npos);
  EXPECT_NE(json.out.find("\"logp_contributions\": ["), std::string::npos);
}

TEST_F(EndToEnd, VerbosityProgressPrecisionAndHydrogens) {
  // The first SMILES has a stereo centre written without a descriptor, which makes the core warn.
  spit(path("in.smi"), "C/C=C/C(F)Cl unspecified-centre\nCO methanol\n");
  // -v: the core's messages per record.
  const Result verbose = run({"inspect", "-v", path("in.smi")});
  // With -v each core message is written with the record number it belongs to.
  EXPECT_NE(
      verbose.err.find("record 1: WARNING initster(): Stereo atom 4 without stereo descriptor"),
      std::string::npos)
      << verbose.err;
  const Result normal = run({"inspect", path("in.smi")});
  EXPECT_EQ(normal.err.find("WARNING"), std::string::npos);
  EXPECT_NE(normal.err.find("dravin inspect: 2 converted, 0 failed"), std::string::npos);
  // Progress only when asked (standard error is no terminal here).
  EXPECT_EQ(normal.err.find("ETA"), std::string::npos);
  const Result progress = run({"inspect", "--progress", path("in.smi")});
  // With --progress the count reaches 2/2 even though standard error is a file.
  EXPECT_NE(progress.err.find("2/2 molecules"), std::string::npos) << progress.err;
  // Precision: every coordinate with at most two decimals.
  const Result rounded = run({"2d", "--precision", "2", path("in.smi")});
  ASSERT_EQ(rounded.status, 0) << rounded.err;
  for (const Molecule& m : sd_records(rounded.out)) {
    for (const auto& a : m.atoms) {
      // x * 100 lies near a whole number only if x has at most two decimals; for example 1.23
      // gives 123.
      EXPECT_NEAR(a.x * 100, std::round(a.x * 100), 1e-6);
      EXPECT_NEAR(a.y * 100, std::round(a.y * 100), 1e-6);
    }
  }
  // Hydrogens: added as atoms on request, implicit otherwise.
  const Result added = run({"2d", "--hydrogens", "add", "--smiles", "CO methanol"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::vector<Molecule> with_h = sd_records(added.out);
  ASSERT_EQ(with_h.size(), 1u);
  // Methanol with explicit hydrogens: C, O and four H make 6 atoms and 5 bonds.
  EXPECT_EQ(with_h[0].atoms.size(), 6u);
  EXPECT_EQ(with_h[0].bonds.size(), 5u);
  const Result kept = run({"2d", "--hydrogens", "keep", "--smiles", "CO methanol"});
  // With keep, no hydrogens are added: only C and O.
  EXPECT_EQ(sd_records(kept.out)[0].atoms.size(), 2u);
}

TEST_F(EndToEnd, ThreeDimensionalRunsThroughItsCalculatorOrNamesItWhenMissing) {
  const Result r = run({"3d", "--smiles", "CC(=O)O acetic-acid", "-q"});
  // Exit 2 means this build has no 3D calculator. The test then checks only that the message names
  // it, and that nothing was written.
  if (r.status == 2) {
    EXPECT_NE(r.err.find("the 3d command needs the calculator CalcDravin3d"), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Molecule> mols = sd_records(r.out);
  ASSERT_EQ(mols.size(), 1u);
  EXPECT_EQ(mols[0].dimension, 3);
  // Acetic acid C2H4O2: four heavy atoms plus four hydrogens.
  EXPECT_EQ(mols[0].atoms.size(), 8u);  // hydrogens are written by default in 3D
}

// The executable registers the libdravin linked into it. $DRAVIN_PLUGIN names
// a library to load instead where the executable is linked dynamically; the
// statically linked one cannot load a library into its own copy of the host
// framework, says so and converts with its own. Either way a run through the
// built plug-in gives the same structures, and a path to no library is
// refused only where it would be loaded.
TEST_F(EndToEnd, PluginVariableLoadsALibraryOnlyWhereTheExecutableCanUseOne) {
  // The same 3D run is repeated under different DRAVIN_PLUGIN values, and its output is compared
  // with this run without the variable.
  const std::vector<std::string> args = {"3d", "--smiles", "CC(=O)O acetic-acid", "-q"};
  const Result linked = run(args);
  ASSERT_EQ(linked.status, 0) << linked.err;
  ASSERT_EQ(sd_records(linked.out).size(), 1u);
  const std::string ignored = "DRAVIN_PLUGIN ignored: this dravin is linked statically";

  // Points at the plug-in library of this build. The output must be identical either way.
  const Result built = run(args, "", {std::string("DRAVIN_PLUGIN=") + DRAVIN_PLUGIN_LIBRARY});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, linked.out);
  // The notice that the variable is ignored must appear exactly when the executable is statically
  // linked.
  EXPECT_EQ(built.err.find(ignored) != std::string::npos, DRAVIN_EXE_STATIC) << built.err;

  // A path to no file. Only a dynamically linked executable tries to load it.
  const Result missing = run(args, "", {"DRAVIN_PLUGIN=" + path("no-such-libdravin.so")});
  if (DRAVIN_EXE_STATIC) {
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.out, linked.out);
    EXPECT_NE(missing.err.find(ignored), std::string::npos) << missing.err;
  } else {
    // The dynamic build refuses with usage status 2, names the path and writes no records.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no-such-libdravin.so"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.out.empty());
  }
}

// The structure preparation warns of every stereo centre without a
// descriptor. A centre whose descriptor the input gives must not be reported,
// one without must be (and only that one).
TEST_F(EndToEnd, ThreeDimensionalVerboseWarnsOnlyOfCentresWithoutDescriptor) {
  // Text that comes before the atom number in each warning. The number is read right after it.
  const std::string kWarning = "WARNING initster(): Stereo atom ";
  struct Case {
    const char* smiles;
    std::vector<int> undescribed;  // atoms the warnings must name
  };
  const Case cases[] = {
      {"C[C@H](N)C(=O)O L-alanine", {}},
      {"CC(N)C(=O)O alanine", {2}},
      {"C[C@H](O)[C@@H](N)CC both-given", {}},
      // The bracket hydrogen of the given centre is atom 3.
      {"C[C@H](O)C(N)CC one-given", {5}},
      {"C/C=C/[C@@H](Cl)C allylic-given", {}},
      {"C/C=C/C(Cl)C allylic", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    // Output goes to a file, so standard error holds only the verbose messages.
    const Result r = run({"3d", "-v", "--smiles", c.smiles, "-o", path("out.sdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> named;
    // Visits every occurrence. Searching again from at + 1 moves past the current match.
    for (std::size_t at = r.err.find(kWarning); at != std::string::npos;
         at = r.err.find(kWarning, at + 1)) {
      // atoi reads the digits that follow the prefix and stops at the first character that is not
      // a digit.
      const int atom = std::atoi(r.err.c_str() + at + kWarning.size());
      // Each atom is kept once even if the warning names it several times.
      if (std::find(named.begin(), named.end(), atom) == named.end()) named.push_back(atom);
    }
    // Sorted so the comparison ignores the order of the warnings.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, c.undescribed) << r.err;
  }
}

}  // namespace

namespace {

/// The "stereo" values of a dravin inspect line, by atom.
std::vector<int> stereo_values(const std::string& line) {
  std::vector<int> out;
  // Captures the signed integer after each "stereo" key. Built once, since it is static.
  static const std::regex stereo_re(R"re("stereo": (-?\d+))re");
  for (std::sregex_iterator it(line.begin(), line.end(), stereo_re), end; it != end; ++it) {
    // Group 1 is the number alone, without the key.
    out.push_back(std::stoi((*it)[1].str()));
  }
  return out;
}

TEST_F(EndToEnd, StereoOfMolfilesFromParityFlagsOr3DReachesTheWedgesOfTheDrawing) {
  // F[C@](Cl)(Br)I written flat with the atom parity flag only (2), and the
  // same centre in 3D coordinates.
  const std::string flat =
      "parity\n\n\n  5  4  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    1.0000    0.0000 F   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0000    0.0000    0.0000 C   0  0  2  0  0  0  0  0  0  0  0  0\n"
      "   -1.0000    0.0000    0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0000   -1.0000    0.0000 Br  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 I   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  2  1  1  0\n  2  3  1  0\n  2  4  1  0\n  2  5  1  0\nM  END\n$$$$\n";
  spit(path("flat.sdf"), flat);
  // The two mirror images serve as references. Element 1 of each list is the value of the centre
  // carbon, the second atom.
  const Result reference =
      run({"inspect", "-q", "--smiles", "F[C@](Cl)(Br)I", "--smiles", "F[C@@](Cl)(Br)I"});
  const std::vector<std::string> ref_lines = lines_of(reference.out);
  ASSERT_EQ(ref_lines.size(), 2u);
  // The value for @ becomes the reference, and the mirror @@ must give its negative.
  const int at = stereo_values(ref_lines[0])[1];
  EXPECT_EQ(stereo_values(ref_lines[1])[1], -at);
  // The flat record has only the parity flag 2 on the carbon. Drawing it must turn that flag into
  // the same configuration as the @ reference.
  const Result drawn = run({"2d", "-q", path("flat.sdf"), "-o", path("drawn.sdf")});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const Result back = run({"inspect", "-q", path("drawn.sdf")});
  EXPECT_EQ(stereo_values(back.out)[1], at) << back.out;
  // 3D input: the parity flag says nothing, the coordinates decide.
  const Result in3d = run({"2d", "-q", "--hydrogens", "add", "--smiles", "F[C@@](Cl)(Br)I"});
  ASSERT_EQ(in3d.status, 0);
  std::string record = in3d.out;
  const std::vector<Molecule> mols = sd_records(record);
  ASSERT_EQ(mols.size(), 1u);
  // Lift the drawn wedge into real depth: the wedged neighbour moves up.
  std::string lifted;
  {
    Molecule m = mols[0];
    for (const auto& b : m.bonds) {
      // In V2000 bond stereo, 1 is a wedge and 6 a hash. The narrow end is the bond's first atom,
      // so the second atom (1-based b.b) moves to z +1 or -1.
      if (b.stereo == 1 || b.stereo == 6) {
        m.atoms[static_cast<std::size_t>(b.b - 1)].z = b.stereo == 1 ? 1.0 : -1.0;
      }
    }
    // Wedges and parities are cleared, so only the coordinates carry the configuration.
    for (auto& b : m.bonds) b.stereo = 0;
    for (auto& a : m.atoms) a.parity = 0;
    m.dimension = 3;
    lifted = Dravin::Cli::writeSdRecord(m);
  }
  spit(path("deep.sdf"), lifted);
  const Result deep = run({"2d", "-q", path("deep.sdf"), "-o", path("deep-2d.sdf")});
  ASSERT_EQ(deep.status, 0) << deep.err;
  // The lifted record came from @@, so after redrawing it must read as the mirror of the @
  // reference.
  EXPECT_EQ(stereo_values(run({"inspect", "-q", path("deep-2d.sdf")}).out)[1], -at);
}

}  // namespace

namespace {

TEST_F(EndToEnd, DoubleBondConfigurationsSurviveRedrawingAMolfile) {
  // Writes one trans and one cis record. Redrawing that file and inspecting the result must keep
  // both configurations.
  const Result first = run({"2d", "-q", "--smiles", "F/C=C/CCl trans", "--smiles", "F/C=C\\CCl cis",
                            "-o", path("first.sdf")});
  ASSERT_EQ(first.status, 0) << first.err;
  const Result second = run({"2d", "-q", path("first.sdf"), "-o", path("second.sdf")});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::vector<std::string> lines = lines_of(run({"inspect", "-q", path("second.sdf")}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"cistrans\": \"trans\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"cistrans\": \"cis\""), std::string::npos) << lines[1];
}

}  // namespace

namespace {

// Six records. The pentavalent carbon is expected to fail, and the sodium salt has two unbonded
// fragments.
const char* const kOpenChains =
    "CCO ethanol\n"
    "C[C@H](N)C(=O)O alanine\n"
    "[CH5] pentavalent\n"
    "F/C=C/CC(Cl)C trans-butene\n"
    "[Na+].[O-]C(=O)CC sodium-propanoate\n"
    "CCCCCCCCCC decane\n";

/// Fragments of a record: connected components of its bond graph, as lists
/// of atom indexes.
std::vector<std::vector<int>> fragments_of(const Molecule& mol) {
  // Labels atoms by depth-first search. Bond ends are 1-based, atom indexes 0-based, and every
  // atom ends up in exactly one fragment. Each popped atom scans all bonds, so the cost grows with
  // atoms times bonds.
  const int n = static_cast<int>(mol.atoms.size());
  std::vector<int> label(static_cast<std::size_t>(n), -1);
  std::vector<std::vector<int>> out;
  for (int seed = 0; seed < n; ++seed) {
    if (label[static_cast<std::size_t>(seed)] >= 0) continue;
    out.emplace_back();
    std::vector<int> stack{seed};
    // The seed is labelled before it is pushed, and every neighbour when it is pushed, so no atom
    // enters the stack twice.
    label[static_cast<std::size_t>(seed)] = static_cast<int>(out.size()) - 1;
    while (!stack.empty()) {
      const int a = stack.back();
      stack.pop_back();
      out.back().push_back(a);
      for (const auto& b : mol.bonds) {
        // The neighbour across bond b if b touches atom a, otherwise -1. For bond 2-3 and a = 1
        // this gives 2.
        const int other = b.a - 1 == a ? b.b - 1 : (b.b - 1 == a ? b.a - 1 : -1);
        if (other >= 0 && label[static_cast<std::size_t>(other)] < 0) {
          label[static_cast<std::size_t>(other)] = label[static_cast<std::size_t>(a)];
          stack.push_back(other);
        }
      }
    }
  }
  return out;
}

TEST_F(EndToEnd, ThreeDimensionalOutputIsTheSameInEveryRunAndWithAnyWorkerCount) {
  spit(path("in.smi"), kOpenChains);
  // Two runs with one worker and one with two. Error files only for the first and third, to
  // compare them.
  const Result one = run({"3d", path("in.smi"), "-j", "1", "-q", "--errors", path("e1.tsv")});
  const Result again = run({"3d", path("in.smi"), "-j", "1", "-q"});
  const Result two = run({"3d", path("in.smi"), "-j", "2", "-q", "--errors", path("e2.tsv")});
  // The pentavalent carbon fails alone, with the core's reason.
  EXPECT_EQ(one.status, 1) << one.err;
  // The output must be byte for byte the same across runs and worker counts.
  EXPECT_EQ(one.out, again.out);
  EXPECT_EQ(one.out, two.out);
  EXPECT_EQ(slurp(path("e1.tsv")), slurp(path("e2.tsv")));
  const std::vector<std::string> errors = lines_of(slurp(path("e1.tsv")));
  ASSERT_EQ(errors.size(), 2u);
  // Record 3 fails with the core's valency message. It is the only row below the header.
  EXPECT_EQ(errors[1], "3\tpentavalent\t[CH5]\tcorrect(): Valency problem at atom 1");

  const std::vector<Molecule> mols = sd_records(one.out);
  ASSERT_EQ(mols.size(), 5u);
  const char* const names[] = {"ethanol", "alanine", "trans-butene", "sodium-propanoate", "decane"};
  for (std::size_t k = 0; k < mols.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(mols[k].name, names[k]);
    EXPECT_EQ(mols[k].dimension, 3);
    // Without --conformers no data fields are written.
    EXPECT_TRUE(mols[k].data.empty());
    for (const auto& b : mols[k].bonds) {
      const auto& p = mols[k].atoms[static_cast<std::size_t>(b.a - 1)];
      const auto& q = mols[k].atoms[static_cast<std::size_t>(b.b - 1)];
      const double d = std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
      // Each bonded pair must lie 0.9 to 1.9 apart, which rules out collapsed or exploded
      // structures.
      EXPECT_GT(d, 0.9) << b.a << "-" << b.b;
      EXPECT_LT(d, 1.9) << b.a << "-" << b.b;
    }
  }
  // The salt's ions lie 5 A apart along every axis.
  const std::vector<std::vector<int>> parts = fragments_of(mols[3]);
  ASSERT_EQ(parts.size(), 2u);
  for (int axis = 0; axis < 3; ++axis) {
    auto coordinate = [&](int atom) {
      const auto& a = mols[3].atoms[static_cast<std::size_t>(atom)];
      return axis == 0 ? a.x : (axis == 1 ? a.y : a.z);
    };
    double high = -1e9, low = 1e9;
    for (int a : parts[0]) high = std::max(high, coordinate(a));
    for (int a : parts[1]) low = std::min(low, coordinate(a));
    // high is the sodium's coordinate and low the propanoate's smallest coordinate on the same
    // axis. The gap between them must be 5 on each axis.
    EXPECT_NEAR(std::fabs(low - high), 5.0, 1e-3) << "axis " << axis;
  }
}

TEST_F(EndToEnd, ConformersAreRecordsWithTheirIndexAndRelativeEnergy) {
  spit(path("in.smi"), "CCCCOC(=O)CC butyl-propanoate\nCC(C)O isopropanol\n");
  for (const char* format : {"sdf", "mol2"}) {
    SCOPED_TRACE(format);
    const Result r = run({"3d", path("in.smi"), "--conformers", "4", "-f", format, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    // For MOL2, counting molecule blocks suffices: two blocks for two molecules means one
    // conformation each.
    if (std::string(format) == "mol2") {
      // One molecule block per conformation.
      std::size_t blocks = 0;
      for (std::size_t at = r.out.find("@<TRIPOS>MOLECULE"); at != std::string::npos;
           at = r.out.find("@<TRIPOS>MOLECULE", at + 1)) {
        ++blocks;
      }
      EXPECT_EQ(blocks, 2u);
      continue;
    }
    // Open chains have one conformation: index 1, relative energy 0.
    const std::vector<Molecule> mols = sd_records(r.out);
    ASSERT_EQ(mols.size(), 2u);
    for (const Molecule& mol : mols) {
      ASSERT_EQ(mol.data.size(), 2u);
      // The data fields must be exactly these two, in this order, with the energy written to four
      // decimals.
      EXPECT_EQ(mol.data[0], (std::pair<std::string, std::string>{"conformer_index", "1"}));
      EXPECT_EQ(mol.data[1], (std::pair<std::string, std::string>{"relative_energy", "0.0000"}));
    }
  }
  // --conformers with the 2d command is a usage error with status 2.
  const Result wrong = run({"2d", path("in.smi"), "--conformers", "4"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--conformers belongs to the 3d command"), std::string::npos);
}

// A sulfonyl written charge-separated, R2[S+2]([O-])([O-]), gets the same
// coordinates as its neutral form R2S(=O)(=O) and is written back with the
// charges and single bonds it came with. 3D runs on open chains, 2D also on
// the ring systems of the crystal ligands written this way.
TEST_F(EndToEnd, ChargeSeparatedSulfonylsAreDrawnAndBuiltAsTheirNeutralForm) {
  const struct {
    const char* command;
    const char* separated;
    const char* neutral;
  } cases[] = {
      {"3d", "C[S+2]([O-])([O-])N", "CS(=O)(=O)N"},
      {"3d", "CC(C)CN[S+2]([O-])([O-])CCOC", "CC(C)CNS(=O)(=O)CCOC"},
      {"3d", "CC[S+2]([O-])([O-])[O-]", "CCS(=O)(=O)[O-]"},
      {"2d", "C[S+2]([O-])([O-])N", "CS(=O)(=O)N"},
      {"2d", "N[S+2]([O-])([O-])c1ccc(OCc2cn(-c3ccccc3)nn2)cc1",
       "NS(=O)(=O)c1ccc(OCc2cn(-c3ccccc3)nn2)cc1"},
      {"2d", "COc1ccc(Br)cc1[S+2]([O-])([O-])Nc1cccc(N2CCCC2=O)c1",
       "COc1ccc(Br)cc1S(=O)(=O)Nc1cccc(N2CCCC2=O)c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.separated);
    const Result sep = run({c.command, "--smiles", c.separated, "-q"});
    const Result neu = run({c.command, "--smiles", c.neutral, "-q"});
    // Only the 3D cases may be skipped, when the calculator is missing. A 2D run must succeed.
    if (sep.status == 2 && std::string(c.command) == "3d") continue;  // no 3D calculator
    ASSERT_EQ(sep.status, 0) << sep.err;
    ASSERT_EQ(neu.status, 0) << neu.err;
    const std::vector<Molecule> a = sd_records(sep.out), b = sd_records(neu.out);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Both SMILES list their atoms in the same order, so atoms are compared index by index.
    ASSERT_EQ(a[0].atoms.size(), b[0].atoms.size());
    int sulfur_charge = 0, oxide_count = 0;
    for (std::size_t i = 0; i < a[0].atoms.size(); ++i) {
      const auto& p = a[0].atoms[i];
      const auto& q = b[0].atoms[i];
      EXPECT_EQ(p.element, q.element) << "atom " << i + 1;
      // The coordinates must match to within a few units in the last place, so both forms go
      // through identical computations.
      EXPECT_DOUBLE_EQ(p.x, q.x) << "atom " << i + 1;
      EXPECT_DOUBLE_EQ(p.y, q.y) << "atom " << i + 1;
      EXPECT_DOUBLE_EQ(p.z, q.z) << "atom " << i + 1;
      // Holds the charge of the last sulfur seen. Each case has a single sulfur.
      if (p.element == 16) sulfur_charge = p.charge;
      // Counts oxygens that are -1 only in the separated form. The sulfonate's third O-, charged
      // in both forms, is not counted.
      if (p.element == 8 && p.charge == -1 && q.charge == 0) ++oxide_count;
    }
    EXPECT_EQ(sulfur_charge, 2);
    EXPECT_EQ(oxide_count, 2);
  }
}

TEST_F(EndToEnd, NoWrittenCoordinateOfTheDevelopmentSetIsNotFinite) {
  const std::string dev = std::string(DRAVIN_SHARED_DATASETS) + "/smiles-dev.smi";
  // Without the shared data set the test is skipped rather than failed.
  if (!fs::exists(dev)) GTEST_SKIP() << "shared data set " << dev << " not found";
  const Result r = run({"3d", dev, "-j", "2", "-q", "-o", path("dev.sdf"), "--timeout", "20000"});
  // Status 1 is allowed, since single records of the set may fail; 2 would mean a usage error.
  ASSERT_LE(r.status, 1) << r.err;
  const std::string text = slurp(path("dev.sdf"));
  std::size_t atoms = 0;
  for (const Molecule& mol : sd_records(text)) {
    for (const auto& a : mol.atoms) {
      ++atoms;
      // Stops at the first non-finite coordinate and names its molecule.
      ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << mol.name;
    }
  }
  // The reader would not see "nan" written as a number; look at the text too.
  for (const char* bad : {"nan", "inf", "NaN", "INF"}) {
    // A leading space matches a coordinate field written as nan or inf.
    EXPECT_EQ(text.find(std::string(" ") + bad), std::string::npos) << bad;
  }
  // Ensures the loop checked at least one atom.
  EXPECT_GT(atoms, 0u);
}

}  // namespace

namespace {

TEST_F(EndToEnd, SurfaceWritesTheVectorAndThePoints) {
  // A 3D record with every hydrogen (water) is used as it is; a SMILES is
  // built in 3D first.
  spit(path("water.sdf"),
       "water\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
       "    0.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
       "    0.9572    0.0000    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
       "   -0.2400    0.9266    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
       "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n");
  // --intervals 5 gives five value columns. The points are written to water.txt.
  const Result tsv = run({"surface", "-q", "-j", "1", "--property", "HBP", "--intervals", "5",
                          path("water.sdf"), "--points", path("water.txt")});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  std::istringstream rows(tsv.out);
  std::string header, row;
  std::getline(rows, header);
  std::getline(rows, row);
  EXPECT_EQ(header, "record\tname\tac_1\tac_2\tac_3\tac_4\tac_5");
  // Seven fields, so six tabs: record, name and the five values.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 6) << row;
  EXPECT_EQ(row.rfind("1\twater\t", 0), 0u) << row;
  // x y z value per line, every point on an atom sphere's surface or beyond.
  std::istringstream points(slurp(path("water.txt")));
  int count = 0;
  double x, y, z, value;
  while (points >> x >> y >> z >> value) {
    ++count;
    // The oxygen lies at the origin, and each point must be more than 1.4 from it.
    EXPECT_GT(std::sqrt(x * x + y * y + z * z), 1.4);
  }
  EXPECT_GT(count, 300);

  const Result json = run({"surface", "-q", "-j", "1", "-f", "jsonl", "--property", "HBP",
                           "--smiles", "OCC(=O)O glycolic", "--points", path("g.ply")});
  ASSERT_EQ(json.status, 0) << json.err;
  // A SMILES input has no coordinates, so the record reports them as built.
  EXPECT_NE(json.out.find("\"coordinates\": \"built\""), std::string::npos) << json.out;
  // The .ply extension selects the ASCII PLY point format.
  EXPECT_EQ(slurp(path("g.ply")).rfind("ply\nformat ascii 1.0\n", 0), 0u);
}

TEST_F(EndToEnd, SurfacePlacesMissingHydrogensOnTheGivenCoordinates) {
  // Ethylammonium as crystal files often have it: every hydrogen but those
  // of the NH3+. The record keeps its coordinates, the three hydrogens are
  // placed on them, and the vector does not depend on the atom numbering.
  const std::string atoms[] = {
      "    1.1527    0.4271   -0.2457 C   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "    0.1062   -0.6249    0.0496 C   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "   -1.2134    0.0301    0.2065 N   0  3  0  0  0  0  0  0  0  0  0  0\n",
      "    2.1352   -0.0400   -0.3647 H   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "    0.9207    0.9678   -1.1692 H   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "    1.2210    1.1567    0.5680 H   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "    0.3159   -1.1529    0.9839 H   0  0  0  0  0  0  0  0  0  0  0  0\n",
      "    0.0128   -1.3435   -0.7692 H   0  0  0  0  0  0  0  0  0  0  0  0\n"};
  // Bonds between the atoms above, numbered 1-based in their listed order.
  const int bonds[7][2] = {{1, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}};
  auto record = [&](const std::vector<int>& order) {
    // order[k]: the atom (0-based) written at place k.
    std::vector<int> place(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
      place[static_cast<std::size_t>(order[k])] = static_cast<int>(k) + 1;
    std::string text = "ethylammonium\n  test      3D\n\n  8  7  0  0  0  0  0  0  0  0999 V2000\n";
    for (int a : order) text += atoms[a];
    char line[32];
    for (const auto& b : bonds) {
      // Each bond is written with the renumbered atoms in the fixed-width V2000 columns.
      std::snprintf(line, sizeof line, "%3d%3d  1  0\n", place[b[0] - 1], place[b[1] - 1]);
      text += line;
    }
    // The +1 charge goes on the nitrogen, atom 2 in the atoms list, at whatever place it now has.
    std::snprintf(line, sizeof line, "M  CHG  1 %3d   1\n", place[2]);
    return text + line + "M  END\n$$$$\n";
  };
  // The same molecule twice: first in the listed order, then renumbered.
  spit(path("ammonium.sdf"), record({0, 1, 2, 3, 4, 5, 6, 7}) + record({7, 2, 5, 0, 3, 6, 1, 4}));
  const Result json = run({"surface", "-q", "-j", "1", "-f", "jsonl", "--property", "HBP",
                           path("ammonium.sdf"), "--points", path("ammonium.txt")});
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  for (const std::string& line : {first, second}) {
    // Both records keep their coordinates and get added hydrogens, as the coordinates field
    // reports.
    EXPECT_NE(line.find("\"coordinates\": \"input+hydrogens\""), std::string::npos) << line;
  }
  // Reads the comma-separated numbers after the line's first '['. It stops at the first separator
  // that is not a comma, so the closing bracket ends the list.
  const auto vector_of = [](const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line.substr(line.find('[') + 1));
    double x;
    char sep;
    while (in >> x) {
      v.push_back(x);
      if (!(in >> sep) || sep != ',') break;
    }
    return v;
  };
  const std::vector<double> a = vector_of(first), b = vector_of(second);
  // Twelve values per record, and the same count for both numberings.
  ASSERT_EQ(a.size(), 12u);
  ASSERT_EQ(b.size(), a.size());
  double norm = 0.0, diff = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    norm += a[k] * a[k];
    diff += (a[k] - b[k]) * (a[k] - b[k]);
  }
  EXPECT_GT(norm, 0.0);
  // The two vectors may differ by under 2 percent of the first one's length.
  EXPECT_LT(std::sqrt(diff), 0.02 * std::sqrt(norm));
  // The donor hydrogens of the NH3+ make the strongest donor points: the
  // most negative values lie within a few Angstrom of the nitrogen.
  std::istringstream points(slurp(path("ammonium-1.txt")));
  // lowest starts at 0, so only negative values move it. If none occurs, at_n stays 1e9 and the
  // check below fails.
  double x, y, z, value, lowest = 0.0, at_n = 1e9;
  while (points >> x >> y >> z >> value) {
    if (value < lowest) {
      lowest = value;
      // Distance from the point to the nitrogen's input coordinates.
      at_n = std::sqrt((x + 1.2134) * (x + 1.2134) + (y - 0.0301) * (y - 0.0301) +
                       (z - 0.2065) * (z - 0.2065));
    }
  }
  EXPECT_LT(lowest, 0.0);
  EXPECT_LT(at_n, 4.5);
}

}  // namespace
