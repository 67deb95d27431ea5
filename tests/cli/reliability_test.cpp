// Tests of the front end under hostile use: line ends of every system, damaged
// and out-of-range molfile fields, oversized and unusual inputs, workers whose
// parent is killed, closed or broken standard output and unwritable paths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/formats/molecule.h"
#include "cli/formats/molfile.h"
#include "cli/input.h"
#include "support/text_files.h"

namespace {

using dravin_test::slurp;
using dravin_test::spit;

namespace fs = std::filesystem;
using namespace Dravin::Cli;

/// `text` with every LF replaced by `eol`; "mixed" cycles LF, CR and CR LF
/// (in that order, so that no CR comes right before an LF of the next line
/// end, which would make the two one CR LF).
std::string with_line_ends(const std::string& text, const std::string& eol) {
  // k counts only line ends, so with "mixed" the text "a\nb\nc\nd\n" becomes "a\nb\rc\r\nd\n".
  std::string out;
  int k = 0;
  for (char c : text) {
    if (c != '\n') {
      out += c;
      continue;
    }
    if (eol == "mixed") {
      const char* const cycle[] = {"\n", "\r", "\r\n"};
      out += cycle[k++ % 3];
    } else {
      out += eol;
    }
  }
  return out;
}

// A V2000 record titled "ethanol" with three atoms, two bonds and one data field ID = E-1, closed
// by $$$$; later tests patch its charge field or insert property lines into it.
const char* const kEthanol =
    "ethanol\n  test      2D\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  1  0\nM  END\n> <ID>\nE-1\n\n$$$$\n";

// A carbon at the origin with all fields zero, used to build minimal records.
const char* const kAtomLine =
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";

// ---------------------------------------------------------------------------
// Line ends.

TEST(LineEnds, EveryReaderSplitsLfCrLfCrAndMixedAlike) {
  for (const std::string eol : {"\n", "\r\n", "\r", "mixed"}) {
    SCOPED_TRACE(eol == "\r" ? "CR" : eol == "\r\n" ? "CRLF" : eol == "\n" ? "LF" : eol);
    {
      // The blank third line is skipped but still counted, so the acid's source is "f:4".
      std::istringstream in(with_line_ends("CCO ethanol\nc1ccccc1 benzene\n\nCC(=O)O acid\n", eol));
      std::vector<InputRecord> records;
      readSmilesLines(in, "f", records);
      ASSERT_EQ(records.size(), 3u);
      EXPECT_EQ(records[0].text, "CCO");
      EXPECT_EQ(records[1].name, "benzene");
      EXPECT_EQ(records[2].text, "CC(=O)O");
      EXPECT_EQ(records[2].source, "f:4");
    }
    {
      const std::string sd = with_line_ends(std::string(kEthanol) + kEthanol + kEthanol, eol);
      std::istringstream in(sd);
      std::vector<InputRecord> records;
      readSdRecords(in, "f", records);
      ASSERT_EQ(records.size(), 3u);
      for (const InputRecord& r : records) {
        EXPECT_EQ(r.name, "ethanol");
        Molecule mol;
        std::string error;
        ASSERT_TRUE(readMolfile(r.text, mol, error)) << error;
        EXPECT_EQ(mol.atoms.size(), 3u);
        ASSERT_EQ(mol.data.size(), 1u);
        EXPECT_EQ(mol.data[0].second, "E-1");
      }
      // The molfile reader itself, given the record with its own line ends.
      Molecule mol;
      std::string error;
      ASSERT_TRUE(readMolfile(with_line_ends(kEthanol, eol), mol, error)) << error;
      EXPECT_EQ(mol.bonds.size(), 2u);
      // With an empty first argument, the kind comes from the text alone, whatever its line ends.
      EXPECT_EQ(sniffKind("", sd), RecordKind::Molfile);
    }
  }
}

TEST(Input, KindOfAnSdFileWithALongFirstLineIsFoundFromItsCountsLine) {
  // substr(7) drops the seven letters of "ethanol", so the record's first line becomes 10000 x's
  // and the counts line is still its fourth.
  const std::string sd = std::string(10000, 'x') + std::string(kEthanol).substr(7);
  EXPECT_EQ(sniffKind("", sd), RecordKind::Molfile);
  EXPECT_EQ(sniffKind("", "CCO ethanol\n"), RecordKind::Smiles);
}

// ---------------------------------------------------------------------------
// Molfile fields.

TEST(Molfile, DamagedOrOutOfRangeFieldsAreRefused) {
  const std::string head = "x\n\n\n";
  const std::string one = head + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + kAtomLine;
  const std::string two =
      head + "  2  2  0  0  0  0  0  0  0  0999 V2000\n" + kAtomLine + kAtomLine;
  // The V3000 prefix stops in the middle of the atom line, so each case appends one property and
  // then v3000_end.
  const std::string v3000 =
      head +
      "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\n"
      "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0 ";
  const std::string v3000_end = "\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n";
  // `error` only has to appear somewhere in the reader's message, not match it whole.
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"no atoms counted, atom lines follow",
       head + "  0  0  0  0  0  0  0  0  0  0999 V2000\n" + kAtomLine + kAtomLine + "M  END\n",
       "line 4: the counts line names no atoms but an atom line follows"},
      {"charge of the smallest int", one + "M  CHG  1   1 -2147483648\nM  END\n",
       "line 6: M  CHG CHG value -2147483648 out of range"},
      {"charge of the largest int", one + "M  CHG  1   1 2147483647\nM  END\n",
       "CHG value 2147483647 out of range"},
      {"negative isotope", one + "M  ISO  1   1  -5\nM  END\n", "MASS value -5 out of range"},
      {"huge isotope", one + "M  ISO  1   1 2000000000\nM  END\n",
       "MASS value 2000000000 out of range"},
      {"radical code 9", one + "M  RAD  1   1   9\nM  END\n", "RAD value 9 out of range"},
      {"V3000 charge", v3000 + "CHG=-2147483648" + v3000_end, "CHG value -2147483648 out of range"},
      {"V3000 isotope", v3000 + "MASS=2000000000" + v3000_end,
       "MASS value 2000000000 out of range"},
      {"doubled bond", two + "  1  2  1  0\n  2  1  1  0\nM  END\n",
       "line 8: atoms 2 and 1 are bonded twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Molecule mol;
    std::string error;
    EXPECT_FALSE(readMolfile(c.text, mol, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Element 104 must be recognised from the symbol Rf and stored as that number with the symbol
// field left empty.
TEST(Molfile, ElementOneHundredFourIsReadUnderItsIupacSymbol) {
  const std::string text =
      std::string("x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n") +
      "    0.0000    0.0000    0.0000 Rf  0  0  0  0  0  0  0  0  0  0  0  0\n" + "M  END\n";
  Molecule mol;
  std::string error;
  ASSERT_TRUE(readMolfile(text, mol, error)) << error;
  EXPECT_EQ(mol.atoms[0].element, 104);
  EXPECT_TRUE(mol.atoms[0].symbol.empty());
}

TEST(MoleculeRecord, RadicalCentresHaveOneHydrogenFewerPerUnpairedElectron) {
  // Ethanol's C1 as a radical of each multiplicity; C1 has one heavy neighbour.
  const struct {
    // `hydrogens` is the expected count on C1 for each case.
    const char* property;  // inserted before M  END
    int charge_code;       // atom-line charge field of C1
    int hydrogens;
  } cases[] = {
      {"", 0, 3},
      {"M  RAD  1   1   2\n", 0, 2},  // doublet
      {"", 4, 2},                     // charge code 4: doublet
      {"M  RAD  1   1   1\n", 0, 1},  // singlet carbene
      {"M  RAD  1   1   3\n", 0, 1},  // triplet carbene
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " code " + std::to_string(c.charge_code));
    std::string text = kEthanol;
    // Counted from the first "C" atom line (C1), offsets 5–7 are its three-character charge field,
    // here "  0", which is replaced by the given one-digit code.
    text.replace(text.find("C   0  0") + 5, 3, "  " + std::to_string(c.charge_code));
    text.insert(text.find("M  END"), c.property);
    Molecule mol;
    std::string error;
    ASSERT_TRUE(readMolfile(text, mol, error)) << error;
    // Atoms are numbered from 1 here: atom 1 is C1, and atom 3 is the oxygen, which keeps its one
    // hydrogen in every case.
    EXPECT_EQ(implicitHydrogens(mol, 1), c.hydrogens);
    EXPECT_EQ(implicitHydrogens(mol, 3), 1);
  }
}

// ---------------------------------------------------------------------------
// Compressed input.

TEST(Input, GzipDataAreDecompressedAndDamagedDataRefused) {
  const std::string text = "CCO ethanol\nc1ccccc1 benzene\n";
  std::string packed(256, '\0');
  z_stream z{};
  // 15 + 16 as window bits asks zlib for a gzip wrapper rather than a zlib one; 256 bytes hold
  // this short text, and Z_STREAM_END confirms it all fitted.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  ASSERT_TRUE(isGzip(packed));
  std::string out, error;
  ASSERT_TRUE(gunzip(packed, out, error)) << error;
  EXPECT_EQ(out, text);
  // Two members one after the other read as one text.
  ASSERT_TRUE(gunzip(packed + packed, out, error)) << error;
  EXPECT_EQ(out, text + text);
  // Half a member cuts the stream short, so it must be refused with a message.
  EXPECT_FALSE(gunzip(packed.substr(0, packed.size() / 2), out, error));
  EXPECT_NE(error.find("damaged gzip data"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// The executable.

struct Result {
  // signal is the number of the terminating signal, or 0 when the process exited.
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

/// How the child's standard output is set up.
enum class Stdout { File, Closed, BrokenPipe };

// Each test gets its own fresh directory under /tmp for input, output and the child's captured
// streams; TearDown removes it even after a failure.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so `pattern` holds the created path.
    char pattern[] = "/tmp/dravin-hostile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  /// Starts the executable with `args` and extra environment entries.
  pid_t start(const std::vector<std::string>& args, Stdout out_mode = Stdout::File,
              const std::vector<std::string>& env = {}) {
    // An empty standard input, so that no child ever waits on the terminal.
    spit(path("stdin"), "");
    int pipe_fds[2] = {-1, -1};
    if (out_mode == Stdout::BrokenPipe) {
      EXPECT_EQ(::pipe(pipe_fds), 0);
    }
    const pid_t pid = ::fork();
    // In the child, the streams are redirected and the executable replaces the process; 127 is
    // returned only when execv fails.
    if (pid == 0) {
      const int in = ::open(path("stdin").c_str(), O_RDONLY);
      const int err = ::open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(err, 2);
      if (out_mode == Stdout::File) {
        const int out = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
      } else if (out_mode == Stdout::Closed) {
        ::close(1);
      } else {
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[0]);  // nobody reads: the first write breaks the pipe
        ::close(pipe_fds[1]);
      }
      // putenv stores the pointer, not a copy; the strings of `env` stay alive until execv
      // replaces the process.
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      // execv needs mutable char*, hence the local copies of the executable path and arguments.
      std::vector<char*> argv;
      std::string exe = DRAVIN_EXE;
      argv.push_back(exe.data());
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    // With the parent's ends closed too, no process holds the read end, so the child's first write
    // fails.
    if (out_mode == Stdout::BrokenPipe) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    return pid;
  }

  // Blocks until the child ends, then reads whatever it wrote to the two capture files.
  Result finish(pid_t pid) {
    Result r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = slurp(path("stdout"));
    r.err = slurp(path("stderr"));
    return r;
  }

  Result run(const std::vector<std::string>& args, Stdout out_mode = Stdout::File,
             const std::vector<std::string>& env = {}) {
    return finish(start(args, out_mode, env));
  }

  std::string dir_;
};

/// The child processes of `pid` (Linux: /proc/PID/task/PID/children).
std::vector<pid_t> children_of(pid_t pid) {
  // Lists the direct children of the process's main thread only.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t child; in >> child;) out.push_back(child);
  return out;
}

/// True while `pid` exists and is not a zombie.
bool alive(pid_t pid) {
  // The state letter follows the ") " that closes the command name; rfind is used because the name
  // itself may contain ')'.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

/// Waits up to `seconds` for `condition`; true when it came.
template <class Condition>
bool eventually(Condition condition, int seconds) {
  // Polls every 50 ms for `seconds`, then checks one last time, so a condition that comes at the
  // deadline still counts.
  for (int k = 0; k < seconds * 20; ++k) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

TEST_F(Hostile, WorkersEndWhenTheirParentIsKilledOrStopped) {
  spit(path("in.smi"), "CCO stuck1\nCCN stuck2\n");
  for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    // DRAVIN_CLI_FAULT makes both records hang, so both workers are still busy when the parent is
    // signalled.
    const pid_t parent = start({"2d", "-j", "2", path("in.smi")}, Stdout::File,
                               {"DRAVIN_CLI_FAULT=hang:stuck1,hang:stuck2"});
    std::vector<pid_t> workers;
    // The signal is sent only once both workers exist, so the list below holds them both.
    ASSERT_TRUE(eventually(
        [&] {
          workers = children_of(parent);
          return workers.size() == 2;
        },
        30));
    ::kill(parent, sig);
    const Result r = finish(parent);
    // The parent must end by that very signal, not by an exit of its own.
    EXPECT_EQ(r.signal, sig);
    for (pid_t w : workers) {
      // Any worker left running is killed, so a failure does not leak processes into the next
      // case.
      EXPECT_TRUE(eventually([&] { return !alive(w); }, 10)) << "worker " << w << " lives on";
      if (alive(w)) ::kill(w, SIGKILL);
    }
  }
}

TEST_F(Hostile, AnUnwritablePathLeavesEveryOtherOutputUntouched) {
  spit(path("in.smi"), "CCO ethanol\n");
  spit(path("out.sdf"), "results of an earlier run\n");
  spit(path("errors.tsv"), "errors of an earlier run\n");
  const std::string missing = path("no-such-folder/x");
  // In each case exactly one of the two paths is unwritable; the file named by `kept` must keep
  // its earlier contents.
  const struct {
    std::vector<std::string> args;
    const char* kept;
  } cases[] = {
      {{"2d", path("in.smi"), "-o", path("out.sdf"), "--errors", missing + ".tsv"}, "out.sdf"},
      {{"2d", path("in.smi"), "-o", missing + ".sdf", "--errors", path("errors.tsv")},
       "errors.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    const std::string before = slurp(path(c.kept));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write " + missing), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path(c.kept)), before);
  }
}

TEST_F(Hostile, ClosedStandardOutputIsNeverTakenByAnotherFile) {
  spit(path("in.smi"), "CCO ethanol\nC1CC( broken\n");
  {
    SCOPED_TRACE("results to standard output");
    // Results cannot go anywhere, so the run stops with status 2 before it creates the errors
    // file.
    const Result r = run({"2d", path("in.smi"), "--errors", path("e.tsv")}, Stdout::Closed);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("standard output is closed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("e.tsv")));
  }
  {
    SCOPED_TRACE("results to a file");
    // With results going to a file, the closed standard output does not matter: the good record
    // converts, and the broken one gives status 1.
    const Result r =
        run({"2d", "-j", "2", path("in.smi"), "-o", path("out.sdf"), "--errors", path("e.tsv")},
            Stdout::Closed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(slurp(path("out.sdf")).find("ethanol\n"), std::string::npos);
    const std::string errors = slurp(path("e.tsv"));
    EXPECT_EQ(errors.find("ethanol"), std::string::npos) << errors;
    // An error row holds the record number, name, input text and reason, separated by tabs.
    EXPECT_NE(errors.find("2\tbroken\tC1CC(\tcannot read SMILES"), std::string::npos) << errors;
  }
}

TEST_F(Hostile, ABrokenOutputPipeStopsTheRun) {
  // A hung record far behind the first ones: a run that went on after its
  // output broke would reach it and report its time-out.
  std::string smiles;
  // 400 quick records; only m400 hangs.
  for (int k = 1; k <= 400; ++k) smiles += "CCO m" + std::to_string(k) + "\n";
  spit(path("in.smi"), smiles);
  const Result r = run({"2d", "-j", "1", "--timeout", "20000", path("in.smi")}, Stdout::BrokenPipe,
                       {"DRAVIN_CLI_FAULT=hang:m400"});
  // The run must stop with status 2 at the broken pipe; a "timed out" message would mean it went
  // on to m400.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("timed out"), std::string::npos) << r.err;
}

TEST_F(Hostile, UnusualInputsAreReadOrRefusedWithAReason) {
  std::string gz_text;
  {
    // Written through zlib's gzip file interface, so the reader has to recognise the gzip data
    // itself.
    gzFile f = gzopen(path("in.smi.gz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = "CCO ethanol\nCCN ethylamine\n";
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
  }
  {
    gzFile f = gzopen(path("in.sdf.gz").c_str(), "wb");
    gzwrite(f, kEthanol, static_cast<unsigned>(std::string(kEthanol).size()));
    gzclose(f);
  }
  // Line ends that are a CR alone.
  spit(path("cr.smi"), "CCO a\rCCN b\rCCC c\r");
  // A 6000-character first line under a .txt name, so the record kind must be found from the
  // content.
  spit(path("long-name.txt"), std::string(6000, 'n') + std::string(kEthanol).substr(7));
  spit(path("in.mol2"), "@<TRIPOS>MOLECULE\nethanol\n 3 2 0 0 0\nSMALL\n");
  // The explicit length of 9 keeps the NUL inside the string.
  spit(path("nul.smi"), std::string("CC\0O nul\n", 9));
  const struct {
    std::string input;
    int status;
    const char* out;  // in standard output
    const char* err;  // in standard error
  } cases[] = {
      {path("in.smi.gz"), 0, "ethylamine\n", "2 converted, 0 failed"},
      {path("in.sdf.gz"), 0, "ethanol\n", "1 converted, 0 failed"},
      {path("cr.smi"), 0, "\nc\n", "3 converted, 0 failed"},
      {path("long-name.txt"), 0, "nnnn", "1 converted, 0 failed"},
      {path("in.mol2"), 2, "", "MOL2 input is not supported"},
      {path("nul.smi"), 1, "", "NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Result r = run({"2d", c.input});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST_F(Hostile, RadicalMolfileConvertsLikeItsSmiles) {
  std::string text = kEthanol;
  text.insert(text.find("M  END"), "M  RAD  1   1   2\n");
  spit(path("radical.sdf"), text);
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{path("radical.sdf")},
        std::vector<std::string>{"--smiles", "[CH2]CO ethanol"}}) {
    SCOPED_TRACE(input.back());
    std::vector<std::string> args = {"2d"};
    args.insert(args.end(), input.begin(), input.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("M  RAD  1   1   2"), std::string::npos) << r.out;
  }
}

// An unrecognised extension is refused with status 2, and no file of that name is left behind.
TEST_F(Hostile, UnknownOutputExtensionIsRefused) {
  spit(path("in.smi"), "CCO ethanol\n");
  const Result r = run({"2d", path("in.smi"), "-o", path("x.txt")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot tell the output format from '" + path("x.txt") + "'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("x.txt")));
  // A forced format takes any name.
  EXPECT_EQ(run({"2d", path("in.smi"), "-o", path("x.txt"), "-f", "sdf"}).status, 0);
}

// The chains have 400 and 30000 carbons; as alkanes they carry 2n + 2 hydrogens, which gives 400 +
// 802 = 1202 and 30000 + 60002 = 90002 atoms, checked against the limits of 1000 and 16000.
TEST_F(Hostile, FailuresSayWhatWentWrong) {
  spit(path("in.smi"),
       "C(C)(C)(C)(C)C pentavalent\n"
       "[Na+][Cl-] bonded-salt\n"
       "C1CCCCC unclosed\n" +
           std::string(400, 'C') + " long-chain\n" + std::string(30000, 'C') + " huge-chain\n");
  const Result r = run({"2d", "-j", "2", path("in.smi"), "--errors", path("e.tsv")});
  EXPECT_EQ(r.status, 1) << r.err;
  const struct {
    const char* name;
    const char* reason;  // the stage that failed and why
    const char* also;    // the core's words and the hint, when there are
  } cases[] = {
      {"pentavalent", "Could not generate 2D coordinates: valence check failed: ",
       "Valency problem at atom 1; hint: "},
      {"bonded-salt", "Could not generate 2D coordinates: valence check failed: ",
       "Valency problem at atom 2; hint: "},
      {"unclosed", "cannot read SMILES: ring-closure label 1 is never closed (at atom 1)", ""},
      {"long-chain",
       "the molecule has 1202 atoms with its hydrogens; the 2D layout draws at most 1000", ""},
      {"huge-chain",
       "the molecule has 90002 atoms with its hydrogens; at most 16000 can be converted", ""},
  };
  const std::string errors = slurp(path("e.tsv"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Tabs on both sides of the name find that record's row, and its last field is the reason.
    const std::size_t at = errors.find(std::string("\t") + c.name + "\t");
    ASSERT_NE(at, std::string::npos) << errors.substr(0, 2000);
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    const std::string reason = line.substr(line.rfind('\t') + 1);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_NE(reason.find(c.also), std::string::npos) << reason;
  }
  // Every failure must be reported by the worker itself rather than through a crash.
  EXPECT_EQ(r.err.find("worker crashed"), std::string::npos) << r.err.substr(0, 2000);
  // inspect prepares the molecule without its hydrogens, through its own entry.
  const Result inspected = run({"inspect", "--smiles", std::string(20000, 'C') + " huge"});
  EXPECT_EQ(inspected.status, 1) << inspected.err.substr(0, 2000);
  EXPECT_NE(inspected.out.find("the molecule has 20000 atoms; at most 16000 can be prepared"),
            std::string::npos)
      << inspected.out.substr(0, 2000);
}

TEST_F(Hostile, PicturesOfAnyNameAreWellFormedXml) {
  if (std::system("/usr/bin/python3 -c 'import xml.dom.minidom' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no /usr/bin/python3 to check the XML";
  }
  // The explicit length keeps the NUL; the other names bring control characters, a lone Latin-1
  // byte, a cut multibyte sequence, XML special characters and an encoded surrogate.
  const std::string names[] = {std::string("nul\0inside", 10),
                               "bell\x07 and escape\x1b[0m",
                               "latin1 caf\xe9",
                               "cut \xe2\x82",
                               "fine \xc3\xa9t\xc3\xa9 <&>",
                               "surrogate \xed\xa0\x80"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    spit(path("in.smi"), "CCO " + name + "\n");
    // Removed first, so that a picture from the previous name cannot pass the check.
    fs::remove(path("x.svg"));
    const Result r = run({"2d", path("in.smi"), "-o", path("x.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string check =
        "/usr/bin/python3 -c 'import sys, xml.dom.minidom; "
        "xml.dom.minidom.parse(sys.argv[1])' " +
        path("x.svg");
    EXPECT_EQ(std::system(check.c_str()), 0) << slurp(path("x.svg")).substr(0, 400);
  }
}

TEST_F(Hostile, ExtentValuesHaveTheDecimalsAskedFor) {
  // Each value must have no more decimals than asked for, counted from the '.'; a value with no
  // dot counts as 0.
  for (const char* precision : {"0", "2"}) {
    SCOPED_TRACE(precision);
    const Result r = run({"extent", "--precision", precision, "--smiles", "CCO x", "--smiles",
                          "c1ccccc1CC(=O)N y", "--smiles", "C1CC2CCC1C2 z"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // column names
    int values = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string field;
      for (int column = 0; std::getline(fields, field, '\t'); ++column) {
        if (column < 2) continue;  // record, name
        const std::size_t dot = field.find('.');
        const std::size_t decimals = dot == std::string::npos ? 0 : field.size() - dot - 1;
        EXPECT_LE(decimals, static_cast<std::size_t>(std::atoi(precision))) << field;
        ++values;
      }
    }
    // Three records with 11 value columns each.
    EXPECT_EQ(values, 3 * 11);
  }
}

TEST_F(Hostile, HelpStatesTheLimitsAndDefaultsThatApply) {
  const Result r = run({"--help"});
  ASSERT_EQ(r.status, 0);
  // Each listed phrase must appear in the help text.
  for (const char* promise : {"default: 60000 for 3d", "at most 1000 atoms", "MOL2 is not read",
                              "gzip-compressed", "CR LF or", "another extension is refused"}) {
    EXPECT_NE(r.out.find(promise), std::string::npos) << promise;
  }
}

}  // namespace
